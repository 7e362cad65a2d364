// What the RealVideo decoder tests stand on: the codec library's stand-in, copied under a codec's
// file name into codec folders that the test's own registry view names and found again by its
// path, and the oracle it answers from: ffmpeg's reading of a RealVideo file, each packet (our
// splitter's frame sample) with the frame after its slice table, its time and the I420 picture
// that ffmpeg decodes from it.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "tests/playback/filters/realcodecs/codecstandin_support.h"
#include "tests/standins/rvcodecstandin.h"
#include "tests/support/ffmpegfixture.h"
#include "tests/support/tempfolder.h"

// The RealVideo stand-in's build beside the test's own executable, the full one unless named.
inline std::string RvStandInPath(const std::string& file = "rvcodec_standin.dll") { return StandInLibraryPath(file); }

struct RvCodecFolders : RealCodecFolders {
  // standInFile: "rvcodec_standin.dll", or "rvcodec_standin_partial.dll" for a library without
  // Transform.
  static void Place(const TestTempFolder& folder, const std::string& name,
                    const std::string& standInFile = "rvcodec_standin.dll") {
    PlaceStandIn(folder, name, standInFile);
  }
};

// The stand-in that is loaded from that path (by a decoder, or by the test), with its exports;
// not Loaded() when nothing at that path is.
struct RvStandIn {
  HMODULE hModule = NULL;
  FPRVSTANDINRECORD record = nullptr;
  FPRVSTANDINCLEAR clear = nullptr;
  FPRVSTANDINADDANSWER addAnswer = nullptr;
  FPRVSTANDINSETUNKNOWN setUnknown = nullptr;
  FPRVSTANDINSETRESULT setInitResult = nullptr;
  FPRVSTANDINSETRESULT setCustomMessageResult = nullptr;
  FPRVSTANDININPUT input = nullptr;
  FPRVSTANDINFRAMELENGTHS frameLengths = nullptr;

  explicit RvStandIn(const std::string& path) : hModule(::GetModuleHandleA(path.c_str())) {
    if (!hModule) return;
    record = Export<FPRVSTANDINRECORD>("StandInRvRecord");
    clear = Export<FPRVSTANDINCLEAR>("StandInRvClear");
    addAnswer = Export<FPRVSTANDINADDANSWER>("StandInRvAddAnswer");
    setUnknown = Export<FPRVSTANDINSETUNKNOWN>("StandInRvSetUnknown");
    setInitResult = Export<FPRVSTANDINSETRESULT>("StandInRvSetInitResult");
    setCustomMessageResult = Export<FPRVSTANDINSETRESULT>("StandInRvSetCustomMessageResult");
    input = Export<FPRVSTANDININPUT>("StandInRvInput");
    frameLengths = Export<FPRVSTANDINFRAMELENGTHS>("StandInRvFrameLengths");
  }
  bool Loaded() const {
    return record && clear && addAnswer && setUnknown && setInitResult && setCustomMessageResult && input &&
           frameLengths;
  }
  // Every frame Transform was given, one after the other.
  std::string Input() const {
    ULONG cb = 0;
    const BYTE* p = input(&cb);
    return std::string(reinterpret_cast<const char*>(p), cb);
  }
  std::vector<ULONG> FrameLengths() const {
    ULONG count = 0;
    const ULONG* p = frameLengths(&count);
    return std::vector<ULONG>(p, p + count);
  }
  template <class Function>
  Function Export(const char* name) const {
    return reinterpret_cast<Function>(reinterpret_cast<void*>(::GetProcAddress(hModule, name)));
  }
};

// One of ffmpeg's video packets: the splitter's frame sample.
struct RvOracleFrame {
  std::string packet;   // slice count - 1, then 8 bytes a slice, then the frame
  std::string frame;    // what the codec is given: the packet after its slice table
  std::string picture;  // ffmpeg's I420 picture of it
  ULONG timeMs = 0;
  bool bKey = false;
};

struct RvOracle {
  ULONG width = 0, height = 0;
  std::vector<RvOracleFrame> frames;

  size_t PictureSize() const { return size_t(width) * height + 2 * size_t(width / 2) * (height / 2); }

  // ffmpeg's reading of the file's first video stream; false, with a failure added, when ffmpeg
  // fails or its packets and pictures do not pair up one to one (B-frames would reorder them).
  bool Read(const std::string& path) {
    *this = RvOracle();
    TestTempFolder work;
    const std::string input = "-i '" + ffmpeg_fixture::UnixPathOf(path) + "' -map 0:v ";
    if (!ffmpeg_fixture::Make(input + "-c copy -f framecrc", work.PathOf("packets.crc")) ||
        !ffmpeg_fixture::Make(input + "-c copy -f data", work.PathOf("packets.bin")) ||
        !ffmpeg_fixture::Make(input + "-vsync passthrough -f rawvideo -pix_fmt yuv420p", work.PathOf("pictures.yuv"))) {
      ADD_FAILURE() << "ffmpeg could not read " << path;
      return false;
    }
    const std::string packets = work.ReadBytes("packets.bin"), pictures = work.ReadBytes("pictures.yuv");
    ULONGLONG tbNum = 0, tbDen = 0;
    size_t at = 0;
    std::istringstream lines(work.ReadBytes("packets.crc"));
    for (std::string line; std::getline(lines, line);) {
      unsigned w = 0, h = 0;
      unsigned long long num = 0, den = 0, dts = 0, size = 0;
      if (sscanf(line.c_str(), "#tb 0: %llu/%llu", &num, &den) == 2) {
        tbNum = num;
        tbDen = den;
      } else if (sscanf(line.c_str(), "#dimensions 0: %ux%u", &w, &h) == 2) {
        width = w;
        height = h;
      } else if (line[0] != '#' && sscanf(line.c_str(), "0, %llu, %*d, %*d, %llu", &dts, &size) == 2) {
        RvOracleFrame f;
        f.packet = packets.substr(at, size);
        at += size;
        const size_t cbHeader = f.packet.empty() ? 1 : 1 + 8 * (size_t(BYTE(f.packet[0])) + 1);
        if (f.packet.size() != size || cbHeader > size || tbDen == 0) {
          ADD_FAILURE() << "packet " << frames.size() << " of " << path << " is not a frame sample";
          return false;
        }
        f.frame = f.packet.substr(cbHeader);
        f.timeMs = static_cast<ULONG>(dts * 1000 * tbNum / tbDen);
        // framecrc writes the flags only when they are not the key flag alone.
        f.bKey = line.find("F=") == std::string::npos;
        frames.push_back(f);
      }
    }
    const size_t cbPicture = PictureSize();
    if (at != packets.size() || frames.empty() || cbPicture == 0 || pictures.size() != frames.size() * cbPicture) {
      ADD_FAILURE() << path << ": " << frames.size() << " packets in " << packets.size() << " bytes, "
                    << pictures.size() << " bytes of " << width << "x" << height << " pictures";
      return false;
    }
    for (size_t k = 0; k < frames.size(); ++k) frames[k].picture = pictures.substr(k * cbPicture, cbPicture);
    return true;
  }

  // Every picture, one after the other: what the decoder should deliver.
  std::string Pictures() const {
    std::string all;
    for (const RvOracleFrame& f : frames) all += f.picture;
    return all;
  }

  // Every picture as ffmpeg converts it with these output options ("-pix_fmt rgb24", say), cut
  // into pictures of the bytes per pixel given; empty when ffmpeg fails.
  std::vector<std::string> Converted(const std::string& options, size_t bytesPerPixel) const {
    TestTempFolder work;
    work.WriteBytes("pictures.yuv", Pictures());
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    std::vector<std::string> pictures;
    if (!ffmpeg_fixture::Make("-f rawvideo -pix_fmt yuv420p -s " + size + " -i '" +
                                  ffmpeg_fixture::UnixPathOf(work.PathOf("pictures.yuv")) + "' " + options + " -f rawvideo",
                              work.PathOf("converted.raw")))
      return pictures;
    const std::string all = work.ReadBytes("converted.raw");
    const size_t cb = size_t(width) * height * bytesPerPixel;
    for (size_t at = 0; at + cb <= all.size(); at += cb) pictures.push_back(all.substr(at, cb));
    return pictures;
  }

  // Each frame's picture as the stand-in's answer to its bytes.
  void HandTo(const RvStandIn& standIn) const {
    for (const RvOracleFrame& f : frames) {
      standIn.addAnswer(reinterpret_cast<const BYTE*>(f.frame.data()), static_cast<ULONG>(f.frame.size()),
                        reinterpret_cast<const BYTE*>(f.picture.data()), static_cast<ULONG>(f.picture.size()),
                        width, height);
    }
  }
  // The same to the stand-in loaded from that path (a copy a decoder loaded); false when none is.
  bool HandTo(const std::string& standInPath) const {
    const RvStandIn standIn(standInPath);
    if (!standIn.Loaded()) return false;
    HandTo(standIn);
    return true;
  }
};
