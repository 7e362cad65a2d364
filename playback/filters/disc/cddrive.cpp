/*
 * Carries the drive interface's three requests to the Windows CD-ROM driver, each as one blocking
 * DeviceIoControl call on a handle that the object holds for its lifetime. Failures come back as
 * false, without an error code.
 */
#include "playback/filters/disc/cddrive.h"

#include "classlib/handle.h"

namespace {
class CCdRomDevice : public CCdDrive {
public:
  explicit CCdRomDevice(HANDLE device) : m_device(device) {}

  bool ReadToc(CDROM_TOC* toc) override {
    DWORD returned = 0;
    return ::DeviceIoControl(m_device, IOCTL_CDROM_READ_TOC, nullptr, 0, toc, sizeof *toc, &returned, nullptr) != 0;
  }
  bool ReadTocEx(const CDROM_READ_TOC_EX& request, void* buffer, DWORD size, DWORD* returned) override {
    // DeviceIoControl takes its input through a non-const pointer, hence the local copy.
    CDROM_READ_TOC_EX in = request;
    return ::DeviceIoControl(m_device, IOCTL_CDROM_READ_TOC_EX, &in, sizeof in, buffer, size, returned, nullptr) != 0;
  }
  bool RawRead(const RAW_READ_INFO& request, void* buffer, DWORD size, DWORD* returned) override {
    RAW_READ_INFO in = request;
    return ::DeviceIoControl(m_device, IOCTL_CDROM_RAW_READ, &in, sizeof in, buffer, size, returned, nullptr) != 0;
  }

private:
  CHandle m_device;
};
}  // namespace

std::unique_ptr<CCdDrive> OpenCdRomDevice(const CString& devicePath) {
  HANDLE device = ::CreateFileA(devicePath, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_READONLY | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  // CreateFile reports failure as INVALID_HANDLE_VALUE, which isn't null, so it is translated here
  // for callers that test the pointer.
  if (device == INVALID_HANDLE_VALUE) return nullptr;
  return std::make_unique<CCdRomDevice>(device);
}
