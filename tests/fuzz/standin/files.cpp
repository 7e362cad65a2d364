// The file calls of the Win32 stand-in over POSIX descriptors: a handle is a descriptor + 1, so
// that descriptor 0 is not NULL. Only reading is offered, as only reading is called.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <windows.h>

#include <string>

namespace {

int Descriptor(HANDLE file) { return static_cast<int>(reinterpret_cast<intptr_t>(file)) - 1; }

thread_local DWORD lastError = 0;
const DWORD kErrorFileNotFound = 2, kErrorReadFault = 30;

}  // namespace

HANDLE CreateFileA(LPCSTR name, DWORD access, DWORD, LPSECURITY_ATTRIBUTES, DWORD disposition, DWORD, HANDLE) {
  lastError = kErrorFileNotFound;
  if (access != GENERIC_READ || disposition != OPEN_EXISTING) return INVALID_HANDLE_VALUE;
  int fd = open(name, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return INVALID_HANDLE_VALUE;
  struct stat st;
  if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    close(fd);
    return INVALID_HANDLE_VALUE;
  }
  return reinterpret_cast<HANDLE>(static_cast<intptr_t>(fd) + 1);
}

HANDLE CreateFileW(LPCWSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security, DWORD disposition,
                   DWORD flags, HANDLE templateFile) {
  std::string narrow;
  for (; *name; ++name) {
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
  if (got < 0) lastError = kErrorReadFault;
  return got >= 0;
}

BOOL GetFileSizeEx(HANDLE file, PLARGE_INTEGER size) {
  struct stat st;
  if (fstat(Descriptor(file), &st) != 0) return FALSE;
  size->QuadPart = st.st_size;
  return TRUE;
}

BOOL SetFilePointerEx(HANDLE file, LARGE_INTEGER distance, PLARGE_INTEGER newPosition, DWORD method) {
  if (method != FILE_BEGIN) return FALSE;
  off_t at = lseek(Descriptor(file), distance.QuadPart, SEEK_SET);
  if (at < 0) return FALSE;
  if (newPosition) newPosition->QuadPart = at;
  return TRUE;
}

BOOL CloseHandle(HANDLE handle) { return close(Descriptor(handle)) == 0; }

DWORD GetLastError() { return lastError; }
