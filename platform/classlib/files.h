// Files of the class library: CFile over a Win32 file handle, CStdioFile over a C run-time stream
// (text mode translates line ends), and the CFileException that both throw.
#pragma once

#include <windows.h>

#include <cstdio>

#include "classlib/exceptions.h"
#include "classlib/strings.h"

// The full path of a file name (GetFullPathName against the current folder); the name itself when
// it cannot be made full. FALSE in that case.
BOOL AfxFullPath(CString& strFullPath, LPCSTR lpszFileIn);
// Whether two paths name the same file: file names compare without regard to case.
BOOL AfxComparePath(LPCSTR lpszPath1, LPCSTR lpszPath2);

class CFileException : public CException {
public:
  enum {
    none,
    genericException,
    fileNotFound,
    badPath,
    tooManyOpenFiles,
    accessDenied,
    invalidFile,
    removeCurrentDir,
    directoryFull,
    badSeek,
    hardIO,
    sharingViolation,
    lockViolation,
    diskFull,
    endOfFile,
  };

  explicit CFileException(int cause = none, LONG lOsError = -1, LPCSTR lpszFileName = NULL)
      : m_cause(cause), m_lOsError(lOsError), m_strFileName(lpszFileName) {}

  // The system's text for m_lOsError.
  BOOL GetErrorMessage(LPSTR lpszError, UINT nMaxError, PUINT pnHelpContext = NULL) const override;

  static int PASCAL OsErrorToException(LONG lOsError);
  [[noreturn]] static void PASCAL ThrowOsError(LONG lOsError, LPCSTR lpszFileName = NULL);

  int m_cause;
  LONG m_lOsError;
  CString m_strFileName;
};

// What CFile::GetStatus answers.
struct CFileStatus {
  ULONGLONG m_size = 0;
  BYTE m_attribute = 0;  // the low byte of the file attributes
  char m_szFullName[MAX_PATH] = {};
};

// Every operation on an open file that fails throws a CFileException*, except Open (which answers
// FALSE) and Abort and the destructor (which never throw).
class CFile {
public:
  enum OpenFlags : UINT {
    modeRead = 0x0000,
    modeWrite = 0x0001,
    modeReadWrite = 0x0002,
    shareCompat = 0x0000,  // as shareExclusive
    shareExclusive = 0x0010,
    shareDenyWrite = 0x0020,
    shareDenyRead = 0x0030,
    shareDenyNone = 0x0040,
    modeCreate = 0x1000,
    modeNoTruncate = 0x2000,  // with modeCreate: open an existing file as it is
    typeText = 0x4000,        // CStdioFile only
    typeBinary = 0x8000,
    osSequentialScan = 0x80000,
  };
  enum SeekPosition { begin = 0, current = 1, end = 2 };

  static const HANDLE hFileNull;

  CFile() = default;
  explicit CFile(HANDLE hFile) : m_hFile(hFile) {}  // borrowed: not closed on destruction
  CFile(LPCSTR lpszFileName, UINT nOpenFlags);      // throws when the file cannot be opened
  virtual ~CFile();
  CFile(const CFile&) = delete;
  CFile& operator=(const CFile&) = delete;

  // FALSE when the file cannot be opened; pError then tells why.
  virtual BOOL Open(LPCSTR lpszFileName, UINT nOpenFlags, CFileException* pError = NULL);

  virtual UINT Read(void* lpBuf, UINT nCount);  // the bytes read; 0 at the end
  virtual void Write(const void* lpBuf, UINT nCount);
  virtual ULONGLONG Seek(LONGLONG lOff, UINT nFrom);  // the new position
  void SeekToBegin() { Seek(0, begin); }
  ULONGLONG SeekToEnd() { return Seek(0, end); }
  virtual ULONGLONG GetPosition() const;
  virtual ULONGLONG GetLength() const;
  virtual void SetLength(ULONGLONG dwNewLen);  // the position ends at the new length
  virtual void Flush();
  virtual void Close();  // nothing when no file is open
  virtual void Abort();  // closes without throwing

  CString GetFilePath() const { return m_strFileName; }  // the full path given to Open
  CString GetFileName() const;                            // its last component

  static void PASCAL Remove(LPCSTR lpszFileName);
  static void PASCAL Rename(LPCSTR lpszOldName, LPCSTR lpszNewName);
  // FALSE when the file or folder does not exist.
  static BOOL PASCAL GetStatus(LPCSTR lpszFileName, CFileStatus& rStatus);

  operator HANDLE() const { return m_hFile; }

  HANDLE m_hFile = INVALID_HANDLE_VALUE;

protected:
  [[noreturn]] void ThrowLastError() const;
  void ForgetHandle();

  CString m_strFileName;
  bool m_bCloseOnDelete = false;
};

// A file read and written through the C run time. In text mode (the default, or typeText) reading
// turns CR/LF into LF and stops at Ctrl-Z, and writing turns LF into CR/LF; typeBinary copies bytes.
// Read, Write and ReadString share the stream's position.
class CStdioFile : public CFile {
public:
  CStdioFile() = default;
  CStdioFile(LPCSTR lpszFileName, UINT nOpenFlags);  // throws when the file cannot be opened
  ~CStdioFile() override;

  BOOL Open(LPCSTR lpszFileName, UINT nOpenFlags, CFileException* pError = NULL) override;

  // The next line without its line feed; FALSE when nothing was left to read.
  virtual BOOL ReadString(CString& rString);
  virtual void WriteString(LPCSTR lpsz);

  UINT Read(void* lpBuf, UINT nCount) override;
  void Write(const void* lpBuf, UINT nCount) override;
  ULONGLONG Seek(LONGLONG lOff, UINT nFrom) override;
  ULONGLONG GetPosition() const override;
  ULONGLONG GetLength() const override;
  void SetLength(ULONGLONG dwNewLen) override;
  void Flush() override;
  void Close() override;
  void Abort() override;

  FILE* m_pStream = nullptr;

private:
  [[noreturn]] void ThrowStreamError() const;
};
