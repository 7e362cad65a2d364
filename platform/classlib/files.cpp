// CFile over CreateFile and friends, CStdioFile over the C run-time stream of the same handle.
#include "classlib/files.h"

#include <string>

#include <fcntl.h>
#include <io.h>
#include <shlwapi.h>

#include <cerrno>
#include <cstdlib>

// Opens, reads, writes and closes files in two layers that share one Win32 handle. The base class
// calls the system directly. The stream class opens the handle through the base, then hands it to
// a C run-time descriptor and stream, which own it from then on. Failures are turned into a cause
// code plus the original system error: Open reports them in the caller's object, the other failing
// operations throw them by pointer. Closing in either layer resets handle, name and ownership flag
// together, so a second close does nothing.
const HANDLE CFile::hFileNull = INVALID_HANDLE_VALUE;

// ---------------------------------------------------------------------------------------------
// CFileException

BOOL CFileException::GetErrorMessage(LPSTR lpszError, UINT nMaxError, PUINT pnHelpContext) const {
  if (pnHelpContext) *pnHelpContext = 0;
  if (!lpszError || nMaxError == 0) return FALSE;
  *lpszError = '\0';
  // Zero means no error and the constructor's default of -1 means no system error was given, so
  // neither has a text to look up.
  if (m_lOsError <= 0) return FALSE;
  DWORD length = ::FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, NULL,
                                  static_cast<DWORD>(m_lOsError), 0, lpszError, nMaxError, NULL);
  return length != 0;
}

// Many system errors share one cause: ERROR_FILE_EXISTS and ERROR_ACCESS_DENIED both become
// accessDenied. A caller that must tell them apart has to look at m_lOsError, which keeps the
// original number.
int PASCAL CFileException::OsErrorToException(LONG lOsError) {
  switch (lOsError) {
    case NO_ERROR:
      return none;
    case ERROR_FILE_NOT_FOUND:
      return fileNotFound;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_PATHNAME:
    case ERROR_INVALID_NAME:
    case ERROR_DIRECTORY:
      return badPath;
    case ERROR_TOO_MANY_OPEN_FILES:
      return tooManyOpenFiles;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return accessDenied;
    case ERROR_INVALID_HANDLE:
      return invalidFile;
    case ERROR_CURRENT_DIRECTORY:
      return removeCurrentDir;
    case ERROR_CANNOT_MAKE:
      return directoryFull;
    case ERROR_SEEK:
    case ERROR_NEGATIVE_SEEK:
      return badSeek;
    case ERROR_NOT_READY:
    case ERROR_CRC:
    case ERROR_WRITE_FAULT:
    case ERROR_READ_FAULT:
    case ERROR_GEN_FAILURE:
      return hardIO;
    case ERROR_SHARING_VIOLATION:
      return sharingViolation;
    case ERROR_LOCK_VIOLATION:
      return lockViolation;
    case ERROR_HANDLE_DISK_FULL:
    case ERROR_DISK_FULL:
      return diskFull;
    case ERROR_HANDLE_EOF:
      return endOfFile;
    default:
      return genericException;
  }
}

void PASCAL CFileException::ThrowOsError(LONG lOsError, LPCSTR lpszFileName) {
  throw new CFileException(OsErrorToException(lOsError), lOsError, lpszFileName);
}

// ---------------------------------------------------------------------------------------------
// CFile

namespace {

// modeRead is 0 and so cannot be tested as a bit; it is what remains when neither write mode
// matches. Both low bits set (3) also gives read access.
DWORD AccessOf(UINT flags) {
  switch (flags & 3) {
    case CFile::modeWrite:
      return GENERIC_WRITE;
    case CFile::modeReadWrite:
      return GENERIC_READ | GENERIC_WRITE;
    default:
      return GENERIC_READ;
  }
}

// The share modes are values of one field, not separate flags, so the field is masked out and
// compared whole. For example modeReadWrite | shareDenyWrite is 0x22; masked with 0x70 it is 0x20,
// which lets others open the file for reading only.
DWORD ShareModeOf(UINT flags) {
  switch (flags & 0x70) {
    case CFile::shareDenyWrite:
      return FILE_SHARE_READ;
    case CFile::shareDenyRead:
      return FILE_SHARE_WRITE;
    case CFile::shareDenyNone:
      return FILE_SHARE_READ | FILE_SHARE_WRITE;
    default:  // shareCompat and shareExclusive
      return 0;
  }
}

// modeNoTruncate counts only together with modeCreate. Without modeCreate the file must already
// exist; with modeCreate alone an existing file is emptied.
DWORD CreationOf(UINT flags) {
  if (!(flags & CFile::modeCreate)) return OPEN_EXISTING;
  return (flags & CFile::modeNoTruncate) ? OPEN_ALWAYS : CREATE_ALWAYS;
}

void FillError(CFileException* pError, LONG lOsError, LPCSTR lpszFileName) {
  if (!pError) return;
  pError->m_cause = CFileException::OsErrorToException(lOsError);
  pError->m_lOsError = lOsError;
  pError->m_strFileName = lpszFileName;
}

}  // namespace

BOOL AfxFullPath(CString& strFullPath, LPCSTR lpszFileIn) {
  char szPath[MAX_PATH];
  LPSTR lpszFilePart = NULL;
  const DWORD nLength = ::GetFullPathNameA(lpszFileIn, MAX_PATH, szPath, &lpszFilePart);
  // On success the length excludes the terminating NUL, so it is at most MAX_PATH - 1. A larger
  // value is the buffer size that would have been needed, and szPath then holds no usable path.
  if (nLength == 0 || nLength >= MAX_PATH) {
    strFullPath = lpszFileIn;
    return FALSE;
  }
  strFullPath = szPath;
  return TRUE;
}

BOOL AfxComparePath(LPCSTR lpszPath1, LPCSTR lpszPath2) {
  // The system's comparison knows the double-byte characters of the code page; the file
  // systems here keep case but ignore it.
  return ::CompareStringA(LOCALE_SYSTEM_DEFAULT, NORM_IGNORECASE, lpszPath1, -1, lpszPath2, -1) ==
         CSTR_EQUAL;
}

CFile::CFile(LPCSTR lpszFileName, UINT nOpenFlags) {
  CFileException error;
  // The local error is copied to the heap because handlers release exceptions with Delete.
  if (!Open(lpszFileName, nOpenFlags, &error)) throw new CFileException(error);
}

// A handle passed to the constructor leaves m_bCloseOnDelete false and stays open here. Close and
// Abort do not look at that flag and close a borrowed handle too.
CFile::~CFile() {
  if (m_bCloseOnDelete) CFile::Abort();
}

BOOL CFile::Open(LPCSTR lpszFileName, UINT nOpenFlags, CFileException* pError) {
  // Whatever was open is closed first, even if the new open then fails; the object is then left
  // with no file.
  Abort();
  if (!lpszFileName) {
    FillError(pError, ERROR_INVALID_NAME, lpszFileName);
    return FALSE;
  }
  DWORD attributes = FILE_ATTRIBUTE_NORMAL;
  if (nOpenFlags & osSequentialScan) attributes |= FILE_FLAG_SEQUENTIAL_SCAN;
  HANDLE hFile = ::CreateFileA(lpszFileName, AccessOf(nOpenFlags), ShareModeOf(nOpenFlags), NULL,
                               CreationOf(nOpenFlags), attributes, NULL);
  if (hFile == INVALID_HANDLE_VALUE) {
    FillError(pError, static_cast<LONG>(::GetLastError()), lpszFileName);
    return FALSE;
  }
  m_hFile = hFile;
  m_bCloseOnDelete = true;
  // The result can be ignored: when no full path can be made, the name is stored as given.
  AfxFullPath(m_strFileName, lpszFileName);
  return TRUE;
}

UINT CFile::Read(void* lpBuf, UINT nCount) {
  if (nCount == 0) return 0;
  DWORD read = 0;
  if (!::ReadFile(m_hFile, lpBuf, nCount, &read, NULL)) ThrowLastError();
  return read;
}

void CFile::Write(const void* lpBuf, UINT nCount) {
  if (nCount == 0) return;
  DWORD written = 0;
  if (!::WriteFile(m_hFile, lpBuf, nCount, &written, NULL)) ThrowLastError();
  // A short write without an error is a full disk.
  if (written != nCount) CFileException::ThrowOsError(ERROR_DISK_FULL, m_strFileName);
}

ULONGLONG CFile::Seek(LONGLONG lOff, UINT nFrom) {
  static const DWORD kMethods[] = {FILE_BEGIN, FILE_CURRENT, FILE_END};
  // nFrom is unsigned, so this one comparison keeps the index inside the table.
  if (nFrom > end) CFileException::ThrowOsError(ERROR_INVALID_PARAMETER, m_strFileName);
  LARGE_INTEGER distance, position;
  distance.QuadPart = lOff;
  if (!::SetFilePointerEx(m_hFile, distance, &position, kMethods[nFrom])) ThrowLastError();
  return static_cast<ULONGLONG>(position.QuadPart);
}

ULONGLONG CFile::GetPosition() const {
  LARGE_INTEGER zero = {}, position;
  if (!::SetFilePointerEx(m_hFile, zero, &position, FILE_CURRENT)) ThrowLastError();
  return static_cast<ULONGLONG>(position.QuadPart);
}

ULONGLONG CFile::GetLength() const {
  LARGE_INTEGER size;
  if (!::GetFileSizeEx(m_hFile, &size)) ThrowLastError();
  return static_cast<ULONGLONG>(size.QuadPart);
}

void CFile::SetLength(ULONGLONG dwNewLen) {
  // The call is qualified so that it moves the handle itself. A virtual call from
  // CStdioFile::SetLength would move the stream instead, and SetEndOfFile cuts or extends at the
  // handle's position.
  CFile::Seek(static_cast<LONGLONG>(dwNewLen), begin);
  if (!::SetEndOfFile(m_hFile)) ThrowLastError();
}

void CFile::Flush() {
  if (m_hFile == INVALID_HANDLE_VALUE) return;
  if (!::FlushFileBuffers(m_hFile)) ThrowLastError();
}

void CFile::Close() {
  if (m_hFile == INVALID_HANDLE_VALUE) return;
  BOOL closed = ::CloseHandle(m_hFile);
  // The error is fetched before any other call can replace it, and the name is copied because
  // ForgetHandle empties it. The state is reset before throwing, so the destructor does not close
  // the handle a second time.
  LONG error = closed ? NO_ERROR : static_cast<LONG>(::GetLastError());
  CString name = m_strFileName;
  ForgetHandle();
  if (!closed) CFileException::ThrowOsError(error, name);
}

void CFile::Abort() {
  if (m_hFile != INVALID_HANDLE_VALUE) ::CloseHandle(m_hFile);
  ForgetHandle();
}

CString CFile::GetFileName() const {
  return CString(::PathFindFileNameA(m_strFileName));
}

void PASCAL CFile::Remove(LPCSTR lpszFileName) {
  if (!::DeleteFileA(lpszFileName))
    CFileException::ThrowOsError(static_cast<LONG>(::GetLastError()), lpszFileName);
}

void PASCAL CFile::Rename(LPCSTR lpszOldName, LPCSTR lpszNewName) {
  // MoveFileA does not replace an existing target; that failure arrives as accessDenied. The
  // exception names the old file, not the new one.
  if (!::MoveFileA(lpszOldName, lpszNewName))
    CFileException::ThrowOsError(static_cast<LONG>(::GetLastError()), lpszOldName);
}

BOOL PASCAL CFile::GetStatus(LPCSTR lpszFileName, CFileStatus& rStatus) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!lpszFileName || !::GetFileAttributesExA(lpszFileName, GetFileExInfoStandard, &data))
    return FALSE;
  // The size comes in two 32-bit halves; the high one is widened before the shift so that its bits
  // survive. High 1 and low 5 give 4294967301.
  rStatus.m_size = (static_cast<ULONGLONG>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  rStatus.m_attribute = static_cast<BYTE>(data.dwFileAttributes);
  CString full;
  AfxFullPath(full, lpszFileName);
  lstrcpynA(rStatus.m_szFullName, full, MAX_PATH);
  return TRUE;
}

// Call this directly after the failing system call, since a call in between may change the last
// error.
void CFile::ThrowLastError() const {
  CFileException::ThrowOsError(static_cast<LONG>(::GetLastError()), m_strFileName);
}

// Closes nothing. It is for handles already closed, including those that fclose or _close closed
// along with the descriptor.
void CFile::ForgetHandle() {
  m_hFile = INVALID_HANDLE_VALUE;
  m_bCloseOnDelete = false;
  m_strFileName.Empty();
}

// ---------------------------------------------------------------------------------------------
// CStdioFile

namespace {

// The run time's own mode for the handle: access, and text unless typeBinary.
void StreamModeOf(UINT flags, int& osFlags, const char*& mode) {
  bool binary = (flags & CFile::typeBinary) != 0;
  switch (flags & 3) {
    case CFile::modeWrite:
      osFlags = _O_WRONLY;
      mode = binary ? "wb" : "wt";
      break;
    case CFile::modeReadWrite:
      osFlags = _O_RDWR;
      // On a stream opened for update, C requires a flush or a seek between writing and then
      // reading, and a seek between reading and then writing unless the read reached the end.
      mode = binary ? "r+b" : "r+t";
      break;
    default:
      osFlags = _O_RDONLY;
      mode = binary ? "rb" : "rt";
      break;
  }
  osFlags |= binary ? _O_BINARY : _O_TEXT;
}

}  // namespace

CStdioFile::CStdioFile(LPCSTR lpszFileName, UINT nOpenFlags) {
  CFileException error;
  if (!Open(lpszFileName, nOpenFlags, &error)) throw new CFileException(error);
}

CStdioFile::~CStdioFile() {
  // The stream has to be closed here, as the base destructor knows only the handle. Abort also
  // clears the ownership flag, so the base then has nothing left to close.
  if (m_pStream) CStdioFile::Abort();
}

BOOL CStdioFile::Open(LPCSTR lpszFileName, UINT nOpenFlags, CFileException* pError) {
  Abort();
  if (!CFile::Open(lpszFileName, nOpenFlags & ~(typeText | typeBinary), pError)) return FALSE;
  int osFlags;
  const char* mode;
  StreamModeOf(nOpenFlags, osFlags, mode);
  // The descriptor and then the stream take the handle over: fclose closes all three.
  int fd = _open_osfhandle(reinterpret_cast<intptr_t>(m_hFile), osFlags);
  FILE* stream = fd == -1 ? nullptr : _fdopen(fd, mode);
  if (!stream) {
    // Read before the cleanup below, which may overwrite _doserrno. The run time can fail without
    // a system error, for instance when it has no free descriptor, hence the substitute.
    LONG error = _doserrno ? static_cast<LONG>(_doserrno) : ERROR_TOO_MANY_OPEN_FILES;
    // Once a descriptor exists it owns the handle, and _close closes both, so the handle is only
    // forgotten. Without one the handle is still this object's to close.
    if (fd != -1) {
      _close(fd);
      ForgetHandle();
    } else {
      CFile::Abort();
    }
    FillError(pError, error, lpszFileName);
    return FALSE;
  }
  m_pStream = stream;
  return TRUE;
}

BOOL CStdioFile::ReadString(CString& rString) {
  // Byte by byte rather than fgets: a NUL inside a damaged line must not hide its line end
  // and join it with the next line.
  std::string line;
  // An int, so that the byte 0xFF stays distinct from EOF after getc.
  int c;
  while ((c = getc(m_pStream)) != EOF && c != '\n') line += static_cast<char>(c);
  if (c == EOF && ferror(m_pStream)) ThrowStreamError();
  rString = CString(line.data(), static_cast<int>(line.size()));
  // A last line without a line feed still counts: "a\nb" gives "a", then "b", then FALSE. An empty
  // line gives TRUE with an empty string.
  return c != EOF || !line.empty();
}

void CStdioFile::WriteString(LPCSTR lpsz) {
  // fputs adds no line feed; the caller supplies it.
  if (fputs(lpsz, m_pStream) == EOF) ThrowStreamError();
}

UINT CStdioFile::Read(void* lpBuf, UINT nCount) {
  if (nCount == 0) return 0;
  size_t read = fread(lpBuf, 1, nCount, m_pStream);
  // A short count alone may just be the end of the file; only the stream's error flag makes it a
  // failure.
  if (read < nCount && ferror(m_pStream)) ThrowStreamError();
  return static_cast<UINT>(read);
}

void CStdioFile::Write(const void* lpBuf, UINT nCount) {
  if (nCount == 0) return;
  // Success means that the stream took the bytes. They may still be in its buffer, so a full disk
  // can show up only in a later Flush, Seek or Close.
  if (fwrite(lpBuf, 1, nCount, m_pStream) != nCount) ThrowStreamError();
}

ULONGLONG CStdioFile::Seek(LONGLONG lOff, UINT nFrom) {
  static const int kOrigins[] = {SEEK_SET, SEEK_CUR, SEEK_END};
  if (nFrom > end) CFileException::ThrowOsError(ERROR_INVALID_PARAMETER, m_strFileName);
  if (_fseeki64(m_pStream, lOff, kOrigins[nFrom]) != 0) ThrowStreamError();
  return GetPosition();
}

ULONGLONG CStdioFile::GetPosition() const {
  __int64 position = _ftelli64(m_pStream);
  if (position < 0) ThrowStreamError();
  return static_cast<ULONGLONG>(position);
}

ULONGLONG CStdioFile::GetLength() const {
  // Through the stream, so that bytes still in its buffer count.
  __int64 position = _ftelli64(m_pStream);
  if (position < 0 || _fseeki64(m_pStream, 0, SEEK_END) != 0) ThrowStreamError();
  __int64 length = _ftelli64(m_pStream);
  // The old position is restored, so asking for the length does not disturb reading or writing.
  if (length < 0 || _fseeki64(m_pStream, position, SEEK_SET) != 0) ThrowStreamError();
  return static_cast<ULONGLONG>(length);
}

void CStdioFile::SetLength(ULONGLONG dwNewLen) {
  // Buffered bytes must reach the file before its end is moved; written later, they could land
  // past the new end or at the wrong place.
  Flush();
  CFile::SetLength(dwNewLen);
  // The handle moved under the stream; bring the stream to the same place.
  Seek(static_cast<LONGLONG>(dwNewLen), begin);
}

void CStdioFile::Flush() {
  // The null test matters: fflush(NULL) would flush all the open output streams of the process.
  if (m_pStream && fflush(m_pStream) != 0) ThrowStreamError();
}

void CStdioFile::Close() {
  if (!m_pStream) {
    CFile::Close();
    return;
  }
  // fclose gives up the stream even when it fails, so the pointer is cleared in both cases. A
  // failure here often means that the last buffered bytes could not be written.
  int result = fclose(m_pStream);
  LONG error = _doserrno;
  CString name = m_strFileName;
  m_pStream = nullptr;
  ForgetHandle();
  if (result != 0) CFileException::ThrowOsError(error ? error : ERROR_WRITE_FAULT, name);
}

void CStdioFile::Abort() {
  if (!m_pStream) {
    CFile::Abort();
    return;
  }
  // Buffered bytes are still written if possible; only the result is ignored.
  fclose(m_pStream);
  m_pStream = nullptr;
  ForgetHandle();
}

void CStdioFile::ThrowStreamError() const {
  // _doserrno may be 0 when the run time itself found the fault. ERROR_GEN_FAILURE then stands in,
  // so the exception has the cause hardIO rather than none.
  LONG error = _doserrno;
  CFileException::ThrowOsError(error ? error : ERROR_GEN_FAILURE, m_strFileName);
}
