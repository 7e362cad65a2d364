// A fuzz input as a file for the cores that open files by name: an anonymous memory file,
// rewritten for each input, named through /proc so that no disk file is left behind.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

class CInputFile {
public:
  CInputFile() : m_fd(memfd_create("fuzzinput", MFD_CLOEXEC)) {
    if (m_fd < 0) std::abort();
  }
  ~CInputFile() { close(m_fd); }
  CInputFile(const CInputFile&) = delete;
  CInputFile& operator=(const CInputFile&) = delete;

  // The file's bytes become `data`; the name opens the file afresh.
  void Write(const uint8_t* data, size_t size) {
    if (ftruncate(m_fd, 0) != 0) std::abort();
    size_t done = 0;
    while (done < size) {
      ssize_t n = pwrite(m_fd, data + done, size - done, done);
      if (n <= 0) std::abort();
      done += size_t(n);
    }
  }
  // On the Z: drive, which is the Unix root as under Wine: the cores open files on drives only.
  std::string Name() const { return "Z:/proc/self/fd/" + std::to_string(m_fd); }

private:
  int m_fd;
};
