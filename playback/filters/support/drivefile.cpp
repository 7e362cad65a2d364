/*
 * Opens a file by drive-letter name, then tests the open handle as well.
 */
#include "playback/filters/support/drivefile.h"

bool IsDriveFileName(const char* ansiName) {
  // An empty name fails the letter test, so the second character is read only after a letter.
  const char letter = ansiName[0];
  return ((letter >= 'A' && letter <= 'Z') || (letter >= 'a' && letter <= 'z')) && ansiName[1] == ':';
}

bool IsDiskFile(HANDLE file) { return ::GetFileType(file) == FILE_TYPE_DISK; }

CHandle OpenDriveFileForReading(const char* ansiName) {
  CHandle file;
  if (!IsDriveFileName(ansiName)) return file;
  file.Attach(::CreateFileA(ansiName, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL));
  if (file && !IsDiskFile(file)) file.Close();
  return file;
}
