// The file calls of the Win32 stand-in over POSIX descriptors: a handle is a descriptor + 1, so
// that descriptor 0 is not NULL. Windows' error codes stand for the C library's errno.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <shlwapi.h>
#include <windows.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace {

// Carries out Win32 file calls with POSIX ones. CreateFileA turns a name and access bits into an
// open descriptor, and the read, write, seek and size calls get it back from the handle here, so
// the file position is the kernel's and is shared by plain reads, writes and SetEndOfFile. Calls
// that delete, move or look up a file take a name and need no open handle. Search handles from
// FindFirstFileA are a separate kind that holds no descriptor and belongs only in FindClose.
int Descriptor(HANDLE file) { return static_cast<int>(reinterpret_cast<intptr_t>(file)) - 1; }

// One per thread, as in Windows. Success does not clear it, so it means something only after a
// failed call.
thread_local DWORD lastError = 0;

// Must run straight after the failed call, before another C library call can change errno. An
// errno not listed becomes ERROR_GEN_FAILURE.
void NoteErrno() {
  lastError = errno == ENOENT ? ERROR_FILE_NOT_FOUND : errno == EEXIST ? ERROR_FILE_EXISTS
            : errno == EACCES ? ERROR_ACCESS_DENIED : errno == ENOSPC ? ERROR_DISK_FULL : ERROR_GEN_FAILURE;
}

// A drive name on Z:, the Unix root as under Wine, as its Unix path; any other name unchanged.
std::string UnixPath(LPCSTR name) {
  if ((name[0] != 'Z' && name[0] != 'z') || name[1] != ':') return name;
  // Only the drive is cut off and the slash after it stays: Z:\dir\a.txt becomes /dir/a.txt.
  std::string path(name + 2);
  for (char& c : path)
    if (c == '\\') c = '/';
  return path;
}

}  // namespace

int _doserrno = 0;

// Share mode, security, attributes and template are ignored. Mode 0644 counts only when the open
// creates a file.
HANDLE CreateFileA(LPCSTR name, DWORD access, DWORD, LPSECURITY_ATTRIBUTES, DWORD disposition, DWORD, HANDLE) {
  const bool read = access & GENERIC_READ, write = access & GENERIC_WRITE;
  int flags = (read && write ? O_RDWR : write ? O_WRONLY : O_RDONLY) | O_CLOEXEC;
  switch (disposition) {
    case CREATE_NEW: flags |= O_CREAT | O_EXCL; break;
    case CREATE_ALWAYS: flags |= O_CREAT | O_TRUNC; break;
    case OPEN_ALWAYS: flags |= O_CREAT; break;
    case TRUNCATE_EXISTING: flags |= O_TRUNC; break;
    case OPEN_EXISTING: break;
    default: lastError = ERROR_INVALID_PARAMETER; return INVALID_HANDLE_VALUE;
  }
  int fd = open(UnixPath(name).c_str(), flags, 0644);
  if (fd < 0) {
    NoteErrno();
    return INVALID_HANDLE_VALUE;
  }
  struct stat st;
  // A read-only open of a directory succeeds in POSIX, so directories are turned away here; the
  // descriptor is closed because no handle will carry it.
  if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    close(fd);
    lastError = ERROR_ACCESS_DENIED;
    return INVALID_HANDLE_VALUE;
  }
  return reinterpret_cast<HANDLE>(static_cast<intptr_t>(fd) + 1);
}

HANDLE CreateFileW(LPCWSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security, DWORD disposition,
                   DWORD flags, HANDLE templateFile) {
  std::string narrow;
  for (; *name; ++name) {
    // Characters are copied one for one, which is right only for ASCII, so a name with any other
    // character is refused.
    if (*name < 1 || *name > 0x7F) return INVALID_HANDLE_VALUE;
    narrow += static_cast<char>(*name);
  }
  return CreateFileA(narrow.c_str(), access, share, security, disposition, flags, templateFile);
}

// With an OVERLAPPED, a synchronous read at its offset, which (as on a synchronous Windows handle)
// fails with ERROR_HANDLE_EOF at or past the end.
BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD size, LPDWORD read, LPOVERLAPPED at) {
  ssize_t got;
  if (at) {
    // The halves form one 64-bit offset: OffsetHigh 1 and Offset 0x10 give 0x100000010. pread
    // leaves the file position where it was.
    const off_t offset = static_cast<off_t>((uint64_t(at->OffsetHigh) << 32) | at->Offset);
    got = ::pread(Descriptor(file), buffer, size, offset);
    if (got == 0 && size > 0) {
      if (read) *read = 0;
      lastError = ERROR_HANDLE_EOF;
      return FALSE;
    }
  } else {
    got = ::read(Descriptor(file), buffer, size);
  }
  if (read) *read = got > 0 ? static_cast<DWORD>(got) : 0;
  if (got < 0) lastError = ERROR_READ_FAULT;
  return got >= 0;
}

BOOL GetFileSizeEx(HANDLE file, PLARGE_INTEGER size) {
  struct stat st;
  if (fstat(Descriptor(file), &st) != 0) return FALSE;
  size->QuadPart = st.st_size;
  return TRUE;
}

BOOL SetFilePointerEx(HANDLE file, LARGE_INTEGER distance, PLARGE_INTEGER newPosition, DWORD method) {
  const int whence = method == FILE_BEGIN ? SEEK_SET : method == FILE_CURRENT ? SEEK_CUR : SEEK_END;
  off_t at = lseek(Descriptor(file), distance.QuadPart, whence);
  if (at < 0) return FALSE;
  if (newPosition) newPosition->QuadPart = at;
  return TRUE;
}

BOOL CloseHandle(HANDLE handle) { return close(Descriptor(handle)) == 0; }

DWORD GetFileType(HANDLE file) {
  struct stat st;
  if (fstat(Descriptor(file), &st) != 0) return FILE_TYPE_UNKNOWN;
  if (S_ISREG(st.st_mode)) return FILE_TYPE_DISK;
  if (S_ISCHR(st.st_mode)) return FILE_TYPE_CHAR;
  return S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode) ? FILE_TYPE_PIPE : FILE_TYPE_UNKNOWN;
}

DWORD GetLastError() { return lastError; }

BOOL WriteFile(HANDLE file, const void* buffer, DWORD size, LPDWORD written, LPOVERLAPPED) {
  ssize_t n = ::write(Descriptor(file), buffer, size);
  if (written) *written = n > 0 ? static_cast<DWORD>(n) : 0;
  if (n < 0) NoteErrno();
  return n >= 0;
}

// Cuts or extends the file at the current position, which a seek of 0 from SEEK_CUR reports
// without moving it.
BOOL SetEndOfFile(HANDLE file) {
  const off_t at = lseek(Descriptor(file), 0, SEEK_CUR);
  return at >= 0 && ftruncate(Descriptor(file), at) == 0;
}

BOOL FlushFileBuffers(HANDLE file) { return fsync(Descriptor(file)) == 0; }

BOOL DeleteFileA(LPCSTR name) {
  if (unlink(UnixPath(name).c_str()) == 0) return TRUE;
  NoteErrno();
  return FALSE;
}

BOOL MoveFileA(LPCSTR from, LPCSTR to) {
  const std::string source = UnixPath(from), target = UnixPath(to);
  // link does not replace an existing target, whereas rename would, so a taken name fails with
  // ERROR_FILE_EXISTS and both files stay.
  if (link(source.c_str(), target.c_str()) == 0 && unlink(source.c_str()) == 0) return TRUE;
  NoteErrno();
  return FALSE;
}

BOOL MoveFileExA(LPCSTR from, LPCSTR to, DWORD flags) {
  if (!(flags & MOVEFILE_REPLACE_EXISTING)) return MoveFileA(from, to);
  if (rename(UnixPath(from).c_str(), UnixPath(to).c_str()) == 0) return TRUE;
  NoteErrno();
  return FALSE;
}

BOOL GetFileAttributesExA(LPCSTR name, GET_FILEEX_INFO_LEVELS, void* data) {
  struct stat st;
  if (stat(name, &st) != 0) {
    NoteErrno();
    return FALSE;
  }
  auto* info = static_cast<WIN32_FILE_ATTRIBUTE_DATA*>(data);
  *info = {};
  info->dwFileAttributes = S_ISDIR(st.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
  info->nFileSizeHigh = static_cast<DWORD>(uint64_t(st.st_size) >> 32);
  info->nFileSizeLow = static_cast<DWORD>(st.st_size);
  return TRUE;
}

HANDLE FindFirstFileA(LPCSTR name, WIN32_FIND_DATAA* found) {
  struct stat st;
  // Looks up one exact name, so patterns are refused.
  if (std::strpbrk(name, "*?")) {
    lastError = ERROR_INVALID_NAME;
    return INVALID_HANDLE_VALUE;
  }
  if (stat(name, &st) != 0) {
    NoteErrno();
    return INVALID_HANDLE_VALUE;
  }
  *found = {};
  found->dwFileAttributes = S_ISDIR(st.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
  found->nFileSizeHigh = static_cast<DWORD>(uint64_t(st.st_size) >> 32);
  found->nFileSizeLow = static_cast<DWORD>(st.st_size);
  lstrcpynA(found->cFileName, PathFindFileNameA(name), MAX_PATH);
  static int searches;  // a handle that is no descriptor: nothing to close
  // Runs from -2 down to -65537 and starts over, which keeps clear of INVALID_HANDLE_VALUE (-1)
  // and NULL.
  return reinterpret_cast<HANDLE>(static_cast<intptr_t>(-2 - (searches++ & 0xFFFF)));
}

BOOL FindClose(HANDLE) { return TRUE; }

DWORD GetFullPathNameA(LPCSTR name, DWORD size, LPSTR buffer, LPSTR* filePart) {
  std::string full = name;
  if (full.empty() || full[0] != '/') {
    char cwd[4096];
    if (!getcwd(cwd, sizeof cwd)) return 0;
    full = std::string(cwd) + "/" + full;
  }
  // The size returned for a buffer that is too small counts the terminator, the length returned on
  // success does not: /tmp/a gives 7 or 6.
  if (full.size() + 1 > size) return static_cast<DWORD>(full.size() + 1);
  std::memcpy(buffer, full.c_str(), full.size() + 1);
  if (filePart) *filePart = PathFindFileNameA(buffer);
  return static_cast<DWORD>(full.size());
}

// A separator counts only with a character after it, so a/b/ gives b/ and not an empty name.
LPSTR PathFindFileNameA(LPCSTR path) {
  LPCSTR name = path;
  for (LPCSTR p = path; *p; ++p)
    if ((*p == '\\' || *p == '/' || *p == ':') && p[1]) name = p + 1;
  return const_cast<LPSTR>(name);
}

LPSTR lstrcpynA(LPSTR to, LPCSTR from, int size) {
  if (size <= 0) return to;
  std::strncpy(to, from, size - 1);
  // strncpy writes no terminator when the source fills the space; with size 4, abcdef becomes abc.
  to[size - 1] = '\0';
  return to;
}

DWORD GetTempPathA(DWORD size, LPSTR buffer) {
  const char* temp = "/tmp/";
  if (size < 6) return 6;
  std::memcpy(buffer, temp, 6);
  return 5;
}
