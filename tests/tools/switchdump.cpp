// switchdump IN.wav OUT.raw [--downsample] [--six-to-two]: plays a PCM WAV through the audio
// switcher in the real graph manager (pushed by a source of ours, taken by a recording renderer)
// and writes what came out as raw samples; prints the output format and the time the graph took.
// For the switcher's benchmark (bench/audioswitcher.sh).
#include <cstdio>
#include <cstring>
#include <fstream>
#include <vector>

#include "playback/filters/audioswitcher/audioselectorfilter.h"
#include "playback/filters/support/bytereader.h"
#include "playback/filters/support/fourcc.h"
#include "tests/playback/filters/audioswitcher/pushsource.h"
#include "tests/playback/filters/audioswitcher/recordingrenderer.h"

namespace {

// 536870912 bytes; ReadWave refuses a larger file and still takes one of exactly this size.
const size_t kMaxInput = 512u << 20;
const size_t kBlock = 65536;

// The fmt block and the data of a RIFF WAVE file; false for anything else.
bool ReadWave(const char* path, std::vector<BYTE>& format, std::vector<BYTE>& data) {
  std::ifstream in(path, std::ios::binary);
  std::vector<BYTE> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The length test stands before the memcmp calls because they read bytes 0 to 11.
  if (file.size() > kMaxInput || file.size() < 12 || std::memcmp(file.data(), "RIFF", 4) != 0 ||
      std::memcmp(file.data() + 8, "WAVE", 4) != 0)
    return false;
  CByteReader reader(file.data() + 12, file.size() - 12);
  while (reader.Remaining() >= 8) {
    DWORD id = 0, size = 0;
    reader.ReadLe(id);
    reader.ReadLe(size);
    // A chunk size larger than what is left is cut to the rest, so a data chunk that claims too
    // much still gives the bytes that are there.
    const size_t take = std::min<size_t>(size, reader.Remaining());
    const BYTE* p = reader.Current();
    if (id == MakeFourCC("fmt ")) format.assign(p, p + take);
    if (id == MakeFourCC("data")) data.assign(p, p + take);
    // Chunks are padded to an even length: 5 bytes take up 6. The second Skip is for a file that
    // ends right after an odd chunk, without the pad byte.
    if (!reader.Skip(take + (take & 1)) && !reader.Skip(take)) break;
  }
  // A plain PCM fmt block has 16 bytes, WAVEFORMATEX without its last field, cbSize.
  return format.size() >= sizeof(WAVEFORMATEX) - 2 && !data.empty();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: switchdump IN.wav OUT.raw [--downsample] [--six-to-two]\n");
    return 2;
  }
  std::vector<BYTE> format, data;
  if (!ReadWave(argv[1], format, data)) {
    std::fprintf(stderr, "not a PCM WAVE file: %s\n", argv[1]);
    return 1;
  }
  // Grows a 16-byte block to 18 with zeros, so cbSize reads as 0; a longer block keeps its length.
  format.resize(std::max(format.size(), sizeof(WAVEFORMATEX)));
  bool bDownsample = false, bSixToTwo = false;
  for (int i = 3; i < argc; ++i) {
    // The options may come in either order, and an unknown one is ignored.
    bDownsample |= std::strcmp(argv[i], "--downsample") == 0;
    bSixToTwo |= std::strcmp(argv[i], "--six-to-two") == 0;
  }
  ::CoInitialize(NULL);
  {
    CMediaType mt(&MEDIATYPE_Audio);
    mt.SetSubtype(&MEDIASUBTYPE_PCM);
    mt.SetFormatType(&FORMAT_WaveFormatEx);
    mt.SetFormat(format.data(), static_cast<ULONG>(format.size()));
    // Points into format's buffer, so format must not be resized while wfe is in use.
    const WAVEFORMATEX& wfe = *reinterpret_cast<const WAVEFORMATEX*>(format.data());
    mt.SetSampleSize(wfe.nBlockAlign);
    CComPtr<IGraphBuilder> pGraph;
    pGraph.CoCreateInstance(CLSID_FilterGraph, NULL, CLSCTX_INPROC_SERVER);
    HRESULT hr = S_OK;
    // The raw pointers give access to members that IBaseFilter lacks; the CComPtr beside each one
    // holds the reference that keeps the object alive.
    auto* pSwitcherObject = new CAudioSelectorFilter(nullptr, &hr);
    CComPtr<IBaseFilter> pSwitcher(static_cast<IBaseFilter*>(pSwitcherObject));
    auto* pSourceObject = new CPushSource(mt);
    CComPtr<IBaseFilter> pSource(static_cast<IBaseFilter*>(pSourceObject));
    auto* pSink = new CRecordingRenderer;
    CComPtr<IBaseFilter> pRenderer(static_cast<IBaseFilter*>(pSink));
    pGraph->AddFilter(pSource, L"source");
    pGraph->AddFilter(pSwitcher, L"Audio Switcher");
    pGraph->AddFilter(pRenderer, L"renderer");
    CComQIPtr<IMediaFilter>(pGraph)->SetSyncSource(NULL);
    CComQIPtr<IAudioSelectorSettings> pSettings(pSwitcher);
    pSettings->SetDownsampling(bDownsample);
    if (bSixToTwo) {
      // Row 5 is for six input channels, and each column is the bit mask of inputs mixed into one
      // output: 0x15 for the first, 0x26 for the second. Bit 0x8 is in neither, so the fourth
      // input channel is dropped.
      SpeakerMatrix matrix = {};
      matrix[5][0] = 0x1 | 0x4 | 0x10;  // left, centre, back left
      matrix[5][1] = 0x2 | 0x4 | 0x20;  // right, centre, back right
      pSettings->SetSpeakerMatrix(true, matrix);
    }
    // Pin 1 is the switcher's input and pin 0 its output. The graph runs only once both sides are
    // connected, and it must run before the first Push.
    if (FAILED(pGraph->ConnectDirect(&pSourceObject->Pin(), pSwitcherObject->GetPin(1), NULL)) ||
        FAILED(pGraph->ConnectDirect(pSwitcherObject->GetPin(0), &pSink->m_pin, NULL)) ||
        FAILED(CComQIPtr<IMediaControl>(pGraph)->Run())) {
      std::fprintf(stderr, "the switcher does not take this format\n");
      return 1;
    }
    // Only the pushes are timed, not the reading, connecting or writing. The tick count moves in
    // steps of some 10 to 16 ms, so short inputs give a coarse figure.
    const DWORD t0 = ::GetTickCount();
    // Rounded down to whole sample frames so that no block splits one: with 6-byte frames, 10922 *
    // 6 = 65532. The last block may be shorter.
    const size_t block = kBlock / wfe.nBlockAlign * wfe.nBlockAlign;
    for (size_t at = 0; at < data.size(); at += block) {
      const std::vector<BYTE> part(data.begin() + at, data.begin() + std::min(data.size(), at + block));
      pSourceObject->Pin().Push(part, nullptr, nullptr);
    }
    const DWORD elapsed = ::GetTickCount() - t0;
    CComQIPtr<IMediaControl>(pGraph)->Stop();
    // The samples go out back to back without a header, so the printed format is needed to
    // interpret the file.
    std::ofstream out(argv[2], std::ios::binary);
    for (const Recorded& sample : pSink->Samples())
      out.write(reinterpret_cast<const char*>(sample.bytes.data()), sample.bytes.size());
    // Taken from the output pin, since the rate and channels can differ from the input's.
    const WAVEFORMATEX& outFormat = *reinterpret_cast<const WAVEFORMATEX*>(pSwitcherObject->Output()->CurrentMediaType().Format());
    std::printf("%u Hz %u channels %u bits, %lu ms\n", static_cast<unsigned>(outFormat.nSamplesPerSec),
                outFormat.nChannels, outFormat.wBitsPerSample, static_cast<unsigned long>(elapsed));
  }
  ::CoUninitialize();
  return 0;
}
