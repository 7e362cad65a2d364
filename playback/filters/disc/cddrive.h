// The one seam between the audio-CD reader and its drive: the CD-ROM device's table of
// contents, its extended table (CD-Text) and raw CD-DA sectors, with the driver kit's structures.
#pragma once

#include <windows.h>
#include <winioctl.h>
#include <ntddcdrm.h>

#include "classlib/strings.h"

#include <functional>
#include <memory>

constexpr int kCdDaSectorSize = 2352;

class CCdDrive {
public:
  virtual ~CCdDrive() = default;
  virtual bool ReadToc(CDROM_TOC* toc) = 0;
  // `returned` gets the bytes written into `buffer`.
  virtual bool ReadTocEx(const CDROM_READ_TOC_EX& request, void* buffer, DWORD size, DWORD* returned) = 0;
  virtual bool RawRead(const RAW_READ_INFO& request, void* buffer, DWORD size, DWORD* returned) = 0;
};

// Opens the drive of a device path such as "\\.\E:"; null when it cannot be opened.
using CCdDriveOpener = std::function<std::unique_ptr<CCdDrive>(const CString& devicePath)>;

// The system's CD-ROM device, through DeviceIoControl.
std::unique_ptr<CCdDrive> OpenCdRomDevice(const CString& devicePath);
