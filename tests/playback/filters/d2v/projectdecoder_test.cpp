// The project file's checks and frame lists over a small real stream, the frame fetch, and a
// mutation run of damaged streams and project files through one process.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "classlib/handle.h"
#include "playback/filters/d2v/projectdecoder.h"
#include "tests/playback/filters/d2v/craftedstream.h"
#include "tests/support/allocationwatch.h"
#include "tests/support/guardedbuffer.h"
#include "tests/support/mutationdriver.h"

namespace {

const std::string kFixtures = D2V_FIXTURES;

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteAll(const std::string& path, const std::string& data) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << data;
}

// The temporary files of this process, deleted as it ends.
struct TemporaryFiles {
  std::vector<std::string> paths;
  ~TemporaryFiles() {
    for (const std::string& path : paths) DeleteFileA(path.c_str());
  }
};
TemporaryFiles g_temporaryFiles;

std::string TempPath(const std::string& name) {
  char folder[MAX_PATH];
  GetTempPathA(MAX_PATH, folder);
  // ctest runs each test in a process of its own, several at once: each keeps to its own files.
  std::string path = std::string(folder) + "tidelark_d2v_" + std::to_string(GetCurrentProcessId()) + "_" + name;
  if (std::find(g_temporaryFiles.paths.begin(), g_temporaryFiles.paths.end(), path) == g_temporaryFiles.paths.end())
    g_temporaryFiles.paths.push_back(path);
  return path;
}

// A project over `stream` with the given key lines and picture list.
struct ProjectText {
  std::string fileCount = "1";
  std::string nameLine;
  std::string streamType = "Stream_Type=0,0,0";
  std::string idct = "iDCT_Algorithm=1";
  std::string luminance = "Luminance=128,0";
  std::string pictureSize = "Picture_Size=0,0,0,0,0,0";
  std::string fieldOperation = "Field_Operation=0";
  std::string frameRate = "Frame_Rate=29970";
  std::string pictures;
  std::string Text() const {
    return "DVD2AVIProjectFile\n" + fileCount + "\n" + nameLine + "\n\n" + streamType + "\n" + idct +
           "\nYUVRGB_Scale=1\n" + luminance + "\n" + pictureSize + "\n" + fieldOperation + "\n" + frameRate +
           "\nLocation=0,0,0,0\n\n" + pictures + "\n9\n";
  }
};

std::string NameLine(const std::string& file) { return std::to_string(file.size()) + " " + file; }

// The GOP lines of a fixture's own project, with every picture code replaced by `code`.
std::string GopLines(int code, const std::string& projectName = "small_es.d2v") {
  std::string project = ReadAll(kFixtures + "/" + projectName), lines;
  std::istringstream in(project);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("7 ", 0) != 0) continue;
    std::istringstream fields(line);
    std::string seven, file, sector, picture;
    fields >> seven >> file >> sector;
    lines += "7 " + file + " " + sector;
    while (fields >> picture) lines += " " + std::to_string(code);
    lines += "\n";
  }
  return lines;
}

ProjectText SmallProject() {
  ProjectText p;
  p.nameLine = NameLine(kFixtures + "/small.m2v");
  p.pictures = GopLines(0);
  return p;
}

std::unique_ptr<d2v::CDvdProjectDecoder> OpenText(const std::string& text) {
  const std::string path = TempPath("project.d2v");
  WriteAll(path, text);
  auto decoder = std::make_unique<d2v::CDvdProjectDecoder>();
  if (!decoder->Open(path, true)) return nullptr;
  return decoder;
}

TEST(ProjectFile, OpensTheFixtureAndDeliversEveryFrame) {
  auto decoder = OpenText(SmallProject().Text());
  ASSERT_TRUE(decoder);
  EXPECT_EQ(decoder->OutputWidth(), 96);
  EXPECT_EQ(decoder->OutputHeight(), 64);
  EXPECT_EQ(decoder->FrameCount(), decoder->PictureCount() - 2);  // whole frames, the last two dropped
  EXPECT_TRUE(decoder->WholeFrames());
  std::vector<uint8_t> frame(96 * 64 * 2);
  for (int n = 0; n < decoder->FrameCount(); ++n) ASSERT_TRUE(decoder->GetFrame(n, frame.data(), 96 * 2)) << n;
  EXPECT_FALSE(decoder->GetFrame(-1, frame.data(), 96 * 2));
  EXPECT_FALSE(decoder->GetFrame(decoder->FrameCount(), frame.data(), 96 * 2));
}

TEST(ProjectFile, RefusesBadValues) {
  struct Case {
    const char* what;
    void (*change)(ProjectText&);
  };
  const Case cases[] = {
    {"no files", [](ProjectText& p) { p.fileCount = "0"; }},
    {"257 files", [](ProjectText& p) { p.fileCount = "257"; }},
    {"a file that is not there", [](ProjectText& p) { p.nameLine = NameLine("Z:\\no\\such.m2v"); }},
    {"a name of 260 characters", [](ProjectText& p) { p.nameLine = "260 " + std::string(260, 'a'); }},
    {"a name length of 0", [](ProjectText& p) { p.nameLine = "0 "; }},
    {"a transform of 0", [](ProjectText& p) { p.idct = "iDCT_Algorithm=0"; }},
    {"a transform of 5", [](ProjectText& p) { p.idct = "iDCT_Algorithm=5"; }},
    {"no luminance line", [](ProjectText& p) { p.luminance = "Brightness=1"; }},
    {"a frame rate of 0", [](ProjectText& p) { p.frameRate = "Frame_Rate=0"; }},
    {"a negative frame rate", [](ProjectText& p) { p.frameRate = "Frame_Rate=-29970"; }},
    {"a field operation of 3", [](ProjectText& p) { p.fieldOperation = "Field_Operation=3"; }},
    {"a crop leaving one column", [](ProjectText& p) { p.pictureSize = "Picture_Size=0,0,50,45,0,0"; }},
    {"a crop leaving an odd width", [](ProjectText& p) { p.pictureSize = "Picture_Size=0,0,1,0,0,0"; }},
    {"a negative crop", [](ProjectText& p) { p.pictureSize = "Picture_Size=-8,0,0,0,0,0"; }},
    {"a crop taller than the picture", [](ProjectText& p) { p.pictureSize = "Picture_Size=40,40,0,0,0,0"; }},
    {"picture codes before the first GOP", [](ProjectText& p) { p.pictures = "0 0 0\n" + p.pictures; }},
    {"no pictures", [](ProjectText& p) { p.pictures = ""; }},
    {"a GOP of 1024 pictures", [](ProjectText& p) {
       p.pictures = "7 0 0";
       for (int i = 0; i < 1025; ++i) p.pictures += " 0";
     }},
  };
  ASSERT_TRUE(OpenText(SmallProject().Text()));
  for (const Case& c : cases) {
    ProjectText p = SmallProject();
    c.change(p);
    EXPECT_FALSE(OpenText(p.Text())) << c.what;
  }
  EXPECT_FALSE(OpenText("DVD2AVIProjectFilx\n1\n"));
  EXPECT_FALSE(OpenText(""));
}

// A project is text anyone can write: the names in it reach only files on a drive. A share would
// make an outbound connection, and a pipe or device may never answer a read.
TEST(ProjectFile, NamesOffTheDrivesAreNeverOpened) {
  const std::string pipeName = "\\\\.\\pipe\\tidelark_d2v_" + std::to_string(GetCurrentProcessId());
  CHandle pipes[2];
  for (CHandle& pipe : pipes) {
    pipe.Attach(CreateNamedPipeA(pipeName.c_str(), PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE, PIPE_UNLIMITED_INSTANCES,
                                 4096, 4096, 0, NULL));
    ASSERT_TRUE(pipe);
  }
  const std::string fixture = kFixtures + "/small.m2v";
  for (const std::string& name : {pipeName, std::string("\\\\127.0.0.1\\share\\small.m2v"), "\\\\?\\" + fixture}) {
    ProjectText p = SmallProject();
    p.nameLine = NameLine(name);
    EXPECT_FALSE(OpenText(p.Text())) << name;
  }
  d2v::CDvdProjectDecoder decoder;
  EXPECT_FALSE(decoder.Open(pipeName, true));
  EXPECT_TRUE(OpenText(SmallProject().Text()));
}

TEST(ProjectFile, ProjectOfAStreamWithoutSequenceHeaderIsRefused) {
  const std::string stream = TempPath("noheader.m2v");
  WriteAll(stream, std::string(5000, '\0') + "\x00\x00\x01\x00" + std::string(100, '\x55'));
  ProjectText p = SmallProject();
  p.nameLine = NameLine(stream);
  EXPECT_FALSE(OpenText(p.Text()));
}

TEST(ProjectFile, LuminanceLineSwitchesTheFilter) {
  ProjectText p = SmallProject();
  EXPECT_FALSE(OpenText(p.Text())->LuminanceFilterOn());
  p.luminance = "Luminance=128,16";
  EXPECT_TRUE(OpenText(p.Text())->LuminanceFilterOn());
  p.luminance = "Luminance_Filter=3,4";
  EXPECT_FALSE(OpenText(p.Text())->LuminanceFilterOn());
}

// The frame lists of the picture codes, for the first pictures of the fixture.
std::vector<std::pair<int, int>> FramesOf(const std::string& pictures, int fieldOperation) {
  ProjectText p = SmallProject();
  p.pictures = pictures;
  p.fieldOperation = "Field_Operation=" + std::to_string(fieldOperation);
  auto decoder = OpenText(p.Text());
  std::vector<std::pair<int, int>> frames;
  if (!decoder) return frames;
  for (const d2v::FrameRecord& f : decoder->Frames()) frames.push_back({f.top, f.bottom});
  return frames;
}

TEST(FrameList, PulldownPairsFieldsAndForcedFilmTakesOnePerPicture) {
  const std::string codes = "7 0 0 3 0 1 2 3 0 1 2 3 0";  // ten pictures in one GOP
  std::vector<std::pair<int, int>> paired = {{0, 0}, {0, 1}, {1, 2}, {2, 2}, {3, 3},
                                             {4, 4}, {4, 5}, {5, 6}, {6, 6}, {7, 7}};
  EXPECT_EQ(FramesOf(codes, 0), paired);
  std::vector<std::pair<int, int>> film;
  for (int p = 0; p < 8; ++p) film.push_back({p, p});
  EXPECT_EQ(FramesOf(codes, 1), film);
}

TEST(FrameList, ForcedFilmOfVideoDropsTheThirdPictureThenOneInFive) {
  const std::string codes = "7 0 0 0 2 0 2 0 2 0 2 0 2 0 2 0 2";  // fourteen pictures
  std::vector<int> tops;
  for (auto f : FramesOf(codes, 1)) tops.push_back(f.first);
  EXPECT_EQ(tops, (std::vector<int>{0, 1, 3, 4, 5, 6, 8, 9, 10, 11}));  // 2, then 7 and 12 dropped
}

TEST(FrameList, SwappedFieldOrderTakesTheNextFramesField) {
  // Top field first everywhere: the inverted flag is clear, so each frame but the last takes
  // the top picture of the frame after it.
  const std::string codes = "7 0 0 2 2 2 2 2 2";
  std::vector<std::pair<int, int>> expected = {{1, 0}, {2, 1}, {3, 2}};
  EXPECT_EQ(FramesOf(codes, 2), expected);
}

TEST(FrameFetch, SeekingAndSequentialPlayGiveTheSameFrames) {
  auto decoder = OpenText(SmallProject().Text());
  ASSERT_TRUE(decoder);
  const int count = decoder->FrameCount();
  const size_t size = 96 * 64 * 2;
  std::vector<std::vector<uint8_t>> sequential(count, std::vector<uint8_t>(size));
  for (int n = 0; n < count; ++n) ASSERT_TRUE(decoder->GetFrame(n, sequential[n].data(), 96 * 2));
  auto fresh = OpenText(SmallProject().Text());
  std::vector<uint8_t> frame(size);
  const int before = static_cast<int>(fresh->PicturesDecoded());
  ASSERT_TRUE(fresh->GetFrame(8, frame.data(), 96 * 2));  // inside the second GOP
  EXPECT_EQ(frame, sequential[8]);
  const int64_t afterSeek = fresh->PicturesDecoded();
  ASSERT_TRUE(fresh->GetFrame(9, frame.data(), 96 * 2));
  EXPECT_EQ(frame, sequential[9]);
  EXPECT_EQ(fresh->PicturesDecoded(), afterSeek + 1);  // the next frame of the GOP: one more picture
  for (int n : {count - 1, 0, 5, 4, 3, 1}) {
    ASSERT_TRUE(fresh->GetFrame(n, frame.data(), 96 * 2));
    EXPECT_EQ(frame, sequential[n]) << n;
  }
  EXPECT_GT(afterSeek, before);
}

TEST(FrameFetch, AFrameSkippedInSequentialPlayDecodesOnFromTheLastPicture) {
  auto reference = OpenText(SmallProject().Text());
  auto decoder = OpenText(SmallProject().Text());
  ASSERT_TRUE(reference);
  ASSERT_TRUE(decoder);
  ASSERT_GE(decoder->Gops().size(), 3u);
  const int secondGop = decoder->Gops()[1].firstPicture;  // whole frames: frame n is picture n
  std::vector<uint8_t> frame(96 * 64 * 2), expected(96 * 64 * 2);
  for (int n = 0; n <= secondGop; ++n) ASSERT_TRUE(decoder->GetFrame(n, frame.data(), 96 * 2)) << n;
  // Into the second GOP by playing on; a late renderer then skips one frame.
  for (int skipped : {1, 2}) {
    const int last = secondGop + (skipped == 1 ? 0 : 2), n = last + skipped + 1;
    const int64_t before = decoder->PicturesDecoded();
    ASSERT_TRUE(decoder->GetFrame(n, frame.data(), 96 * 2));
    EXPECT_EQ(decoder->PicturesDecoded() - before, skipped + 1) << "skipping " << skipped;
    ASSERT_TRUE(reference->GetFrame(n, expected.data(), 96 * 2));
    EXPECT_EQ(frame, expected) << "skipping " << skipped;
  }
}

// A stop predicate that answers true from its (n + 1)-th question on.
std::function<bool()> StopAfter(int n) {
  auto asked = std::make_shared<int>(0);
  return [asked, n] { return ++*asked > n; };
}

// A catch-up asked to stop gives up, having decoded less than the whole; the next fetch, not
// asked to stop, still gives the frame that plain play gives.
TEST(FrameFetch, ACatchUpAskedToStopGivesUpAndTheNextFetchIsRight) {
  auto reference = OpenText(SmallProject().Text());
  ASSERT_TRUE(reference);
  ASSERT_GE(reference->Gops().size(), 3u);
  const int lastOfSecondGop = reference->Gops()[2].firstPicture - 1;  // whole frames: frame n is picture n
  std::vector<uint8_t> frame(96 * 64 * 2), expected(96 * 64 * 2);
  ASSERT_TRUE(reference->GetFrame(lastOfSecondGop, expected.data(), 96 * 2));
  const int64_t wholeCatchUp = reference->PicturesDecoded();
  for (int stopAfter : {0, 1, 2}) {
    SCOPED_TRACE(stopAfter);
    auto decoder = OpenText(SmallProject().Text());
    ASSERT_TRUE(decoder);
    EXPECT_FALSE(decoder->GetFrame(lastOfSecondGop, frame.data(), 96 * 2, StopAfter(stopAfter)));
    EXPECT_LT(decoder->PicturesDecoded(), wholeCatchUp);
    ASSERT_TRUE(decoder->GetFrame(lastOfSecondGop, frame.data(), 96 * 2));
    EXPECT_EQ(frame, expected);
  }
  // Playing on past skipped frames, cut short after one frame: the next fetch goes on from it.
  auto decoder = OpenText(SmallProject().Text());
  const int secondGop = decoder->Gops()[1].firstPicture;  // whole frames: frame n is picture n
  for (int n = 0; n <= secondGop; ++n) ASSERT_TRUE(decoder->GetFrame(n, frame.data(), 96 * 2)) << n;
  const int64_t before = decoder->PicturesDecoded();
  EXPECT_FALSE(decoder->GetFrame(secondGop + 3, frame.data(), 96 * 2, StopAfter(1)));
  EXPECT_EQ(decoder->PicturesDecoded(), before + 1);
  ASSERT_TRUE(decoder->GetFrame(secondGop + 3, frame.data(), 96 * 2));
  EXPECT_EQ(decoder->PicturesDecoded(), before + 3);
  ASSERT_TRUE(reference->GetFrame(secondGop + 3, expected.data(), 96 * 2));
  EXPECT_EQ(frame, expected);
}

// A GOP that points where no I picture follows (here into a file of 64 MB of zeros, sparse) is
// searched a few megabytes far, not to the end of the files.
TEST(FrameFetch, TheSearchForAnIPictureIsBounded) {
  const std::string filler = TempPath("filler.bin");
  {
    CHandle file(::CreateFileA(filler.c_str(), GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL));
    ASSERT_TRUE(file);
    LARGE_INTEGER size;
    size.QuadPart = int64_t(64) << 20;
    ASSERT_TRUE(::SetFilePointerEx(file, size, NULL, FILE_BEGIN));
    ASSERT_TRUE(::SetEndOfFile(file));
  }
  struct Case {
    const char* video;
    const char* project;
    const char* streamType;
  };
  const Case cases[] = {{"small.m2v", "small_es.d2v", "Stream_Type=0,0,0"},
                        {"small.vob", "small_ps.d2v", "Stream_Type=1,0,0"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.video);
    ProjectText p;
    p.fileCount = "2";
    p.nameLine = NameLine(kFixtures + "/" + c.video) + "\n" + NameLine(filler);
    p.streamType = c.streamType;
    p.pictures = GopLines(0, c.project) + "7 1 0 0 0 0 0 0 0\n";
    auto decoder = OpenText(p.Text());
    ASSERT_TRUE(decoder);
    std::vector<uint8_t> frame(96 * 64 * 2);
    ASSERT_TRUE(decoder->GetFrame(0, frame.data(), 96 * 2));
    const int64_t before = decoder->FileBytesRead();
    EXPECT_FALSE(decoder->GetFrame(decoder->Gops().back().firstPicture, frame.data(), 96 * 2));
    EXPECT_LT(decoder->FileBytesRead() - before, int64_t(16) << 20);
  }
}

TEST(FrameFetch, ProgramStreamProjectMatchesTheElementaryStream) {
  std::string text = ReadAll(kFixtures + "/small_ps.d2v");
  auto ps = OpenText(text);
  auto es = OpenText(SmallProject().Text());
  ASSERT_TRUE(ps);
  ASSERT_TRUE(es);
  ASSERT_EQ(ps->FrameCount(), es->FrameCount());
  std::vector<uint8_t> a(96 * 64 * 2), b(96 * 64 * 2);
  for (int n = 0; n < ps->FrameCount(); ++n) {
    ASSERT_TRUE(ps->GetFrame(n, a.data(), 96 * 2));
    ASSERT_TRUE(es->GetFrame(n, b.data(), 96 * 2));
    EXPECT_EQ(a, b) << n;
  }
}

// Damage of every kind to the streams and the project: the decoder refuses or decodes, and
// always returns.
class Mutator {
public:
  explicit Mutator(uint32_t seed) : m_random(seed) {}
  int Below(int n) { return static_cast<int>(m_random() % static_cast<uint32_t>(n)); }

  std::string DamageStream(std::string data) {
    switch (Below(5)) {
      case 0:
        for (int k = Below(20) + 1; k > 0; --k) data[Below(int(data.size()))] ^= static_cast<char>(1 << Below(8));
        break;
      case 1: data.resize(Below(int(data.size()))); break;
      case 2:  // start codes of every kind in odd places
        for (int k = Below(8) + 1; k > 0; --k) {
          size_t at = Below(int(data.size()) - 4);
          const char code[4] = {0, 0, 1, static_cast<char>(Below(256))};
          data.replace(at, 4, code, 4);
        }
        break;
      case 3: {  // a run of zeros or of ones
        size_t at = Below(int(data.size())), length = Below(3000);
        data.replace(at, std::min(length, data.size() - at), std::min(length, data.size() - at),
                     Below(2) ? '\0' : '\xff');
        break;
      }
      default:
        for (int k = Below(200) + 1; k > 0; --k) data[Below(int(data.size()))] = static_cast<char>(Below(256));
        break;
    }
    return data;
  }

  std::string DamageProject(const std::string& text) {
    std::vector<std::string> tokens;
    std::string token;
    for (char c : text) {
      bool digit = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || c == '-';
      if (digit) {
        token += c;
        continue;
      }
      if (!token.empty()) tokens.push_back(token), token.clear();
      tokens.push_back(std::string(1, c));
    }
    if (!token.empty()) tokens.push_back(token);
    static const char* const kValues[] = {"-1", "0", "1", "7", "9", "255", "256", "257", "1023", "1024",
                                          "2147483647", "-2147483648", "99999999999", "FFFFFFFF", "3"};
    for (int k = Below(4) + 1; k > 0; --k) {
      size_t at = Below(int(tokens.size()));
      if (std::isdigit(static_cast<unsigned char>(tokens[at][0])) || tokens[at][0] == '-')
        tokens[at] = kValues[Below(int(std::size(kValues)))];
      else if (Below(4) == 0)
        tokens[at] = "\n";
    }
    std::string damaged;
    for (const std::string& t : tokens) damaged += t;
    if (Below(6) == 0) damaged.resize(Below(int(damaged.size()) + 1));
    return damaged;
  }

private:
  std::mt19937 m_random;
};

TEST(ProjectDecoderMutation, DamagedStreamsAndProjectsNeitherCrashNorHang) {
  const std::string es = ReadAll(kFixtures + "/small.m2v"), ps = ReadAll(kFixtures + "/small.vob");
  ASSERT_FALSE(es.empty());
  ASSERT_FALSE(ps.empty());
  const std::string esPath = TempPath("mutated.m2v"), psPath = TempPath("mutated.vob");
  ProjectText esProject = SmallProject(), psProject = SmallProject();
  esProject.nameLine = NameLine(esPath);
  psProject.nameLine = NameLine(psPath);
  psProject.streamType = "Stream_Type=1,0,0";
  {
    std::string psText = ReadAll(kFixtures + "/small_ps.d2v");
    psProject.pictures = psText.substr(psText.find("\n7 ") + 1);
    psProject.pictures.resize(psProject.pictures.rfind("9"));
  }
  Mutator mutator(20261216);
  int opened = 0, frames = 0;
  std::vector<uint8_t> frame(96 * 64 * 2);
  const int kRuns = mutation::Runs(10000);
  for (int run = 0; run < kRuns; ++run) {
    const bool program = mutator.Below(2);
    const int kind = mutator.Below(4);  // 0-2 a damaged stream, 3 a damaged project
    WriteAll(program ? psPath : esPath, kind < 3 ? mutator.DamageStream(program ? ps : es) : (program ? ps : es));
    std::string text = (program ? psProject : esProject).Text();
    if (kind == 3) text = mutator.DamageProject(text);
    auto decoder = OpenText(text);
    if (!decoder) continue;
    ++opened;
    const int width = decoder->OutputWidth(), height = decoder->OutputHeight();
    frame.resize(size_t(width) * height * 2);
    const int count = std::min(decoder->FrameCount(), 12);
    for (int n = 0; n < count; ++n) frames += decoder->GetFrame(n, frame.data(), width * 2);
    for (int k = 0; k < 3 && decoder->FrameCount() > 0; ++k)
      frames += decoder->GetFrame(mutator.Below(decoder->FrameCount()), frame.data(), width * 2);
  }
  std::printf("%d damaged inputs: %d projects opened, %d frames delivered\n", kRuns, opened, frames);
  EXPECT_GT(opened, kRuns / 4);
}

// Planes of the test's own, each ending against a page the process may not touch: a write past a
// plane (and past the room the kernels may use) faults at once.
class CGuardedPlanes {
 public:
  d2v::BufferSource Source() {
    return [this](size_t size) -> uint8_t* {
      const size_t rounded = (size + 63) / 64 * 64;
      m_buffers.push_back(std::make_unique<CGuardedBuffer>(std::string(rounded, '\0')));
      return m_buffers.back()->Data();
    };
  }

 private:
  std::vector<std::unique_ptr<CGuardedBuffer>> m_buffers;
};

std::string WriteStream(const std::string& name, crafted::CBitWriter& w) {
  const std::string path = TempPath(name);
  WriteAll(path, w.Bytes());
  return path;
}

// The Y of pixel x on line `line` of a YUY2 frame of `width`.
int LumaAt(const std::vector<uint8_t>& frame, int width, int x, int line) { return frame[size_t(line) * width * 2 + 2 * x]; }

TEST(CraftedStream, FieldPicturesOfAnOddRowCountStayInsideThePlanes) {
  // 48 lines of a progressive sequence: three macroblock rows, so a field holds one whole row.
  // The top field's macroblock sits in the field's second row (frame lines 32 to 62); the bottom
  // field's in its first (lines 1 to 31); then a frame I picture brings the pair out.
  crafted::CBitWriter w;
  crafted::PutSequence(w, {48, 48, true});
  crafted::PutIntraPicture(w, 1, 1);
  crafted::PutIntraPicture(w, 2, 0);
  crafted::PutIntraPicture(w, 3, 0, 1);
  crafted::PutSequenceEnd(w);
  const std::string path = WriteStream("oddrows.m2v", w);
  CGuardedPlanes planes;
  d2v::CDvdProjectDecoder decoder(planes.Source());
  ASSERT_TRUE(decoder.OpenStream({path}, false, 1));
  std::vector<uint8_t> frame(48 * 48 * 2, 0xEE);
  for (int picture = 0; picture < 3; ++picture) {
    ASSERT_TRUE(decoder.ReadPictureHeader()) << picture;
    EXPECT_EQ(decoder.CodedHeight(), 48);
    decoder.DecodePicture(true, frame.data(), 48 * 2);
  }
  EXPECT_EQ(decoder.PicturesDecoded(), 3);
  // The bottom field's macroblock: each block's DC adds 1 to the one before, 8 in the transform.
  EXPECT_EQ(LumaAt(frame, 48, 0, 1), 129);
  EXPECT_EQ(LumaAt(frame, 48, 8, 1), 130);
  EXPECT_EQ(LumaAt(frame, 48, 0, 31), 131);
  for (int line : {0, 2, 32, 46}) EXPECT_EQ(LumaAt(frame, 48, 0, line), 0) << line;  // the top field's went nowhere
}

ProjectText ProjectOver(const std::string& stream, int pictures) {
  ProjectText p;
  p.nameLine = NameLine(stream);
  p.pictures = "7 0 0";
  for (int i = 0; i < pictures; ++i) p.pictures += " 0";
  return p;
}

std::string StreamOfIntraFrames(const std::string& name, const crafted::Sequence& sequence, int pictures) {
  crafted::CBitWriter w;
  crafted::PutSequence(w, sequence);
  for (int i = 0; i < pictures; ++i) crafted::PutIntraPicture(w, 3, 0, i);
  crafted::PutSequenceEnd(w);
  return WriteStream(name, w);
}

TEST(CraftedStream, CodedSizesBeyondTheCapAreRefusedBeforeAnythingIsAllocated) {
  struct Case {
    int width, height;
    bool opens;
  };
  const Case cases[] = {{16383, 16383, false}, {4097, 64, false}, {64, 4097, false}, {4096, 4096, true}, {720, 576, true}};
  for (const Case& c : cases) {
    const std::string stream = StreamOfIntraFrames("size.m2v", {c.width, c.height, true}, 4);
    const std::string text = ProjectOver(stream, 4).Text();
    allocation_watch::Start();
    auto decoder = OpenText(text);
    const size_t largest = allocation_watch::Stop(), held = allocation_watch::MostHeld();
    EXPECT_EQ(decoder != nullptr, c.opens) << c.width << "x" << c.height;
    // A refused size allocates nothing of a picture's size; the largest accepted one holds its
    // three frame stores, the output buffers and the saved frame: under 200 MB.
    if (!c.opens) {
      EXPECT_LT(held, size_t(1) << 20) << c.width << "x" << c.height;
    }
    EXPECT_LE(largest, size_t(4096) * 4096 * 2) << c.width << "x" << c.height;
    EXPECT_LT(held, size_t(200) << 20) << c.width << "x" << c.height;
  }
}

TEST(CraftedStream, AGopClaimingMorePicturesThanTheStreamHoldsCostsOnlyWhatIsDecoded) {
  // 1023 pictures claimed, 6 there: the cache makes a slot per picture decoded.
  const std::string stream = StreamOfIntraFrames("longgop.m2v", {720, 576, true}, 6);
  auto decoder = OpenText(ProjectOver(stream, 1023).Text());
  ASSERT_TRUE(decoder);
  ASSERT_EQ(decoder->FrameCount(), 1021);
  std::vector<uint8_t> frame(720 * 576 * 2);
  const size_t slot = 720 * 576 * 2;
  allocation_watch::Start();
  EXPECT_TRUE(decoder->GetFrame(2, frame.data(), 720 * 2));
  EXPECT_FALSE(decoder->GetFrame(500, frame.data(), 720 * 2));  // beyond the stream's pictures
  allocation_watch::Stop();
  EXPECT_LE(allocation_watch::MostHeld(), 8 * slot);
  EXPECT_EQ(LumaAt(frame, 720, 0, 0), 129);
}

}  // namespace
