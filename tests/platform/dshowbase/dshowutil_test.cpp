/*
 * Tests the helpers that count, find and name pins and filters, register a graph in the running
 * object table, copy a video format's bitmap header, and convert hexadecimal and GUID text. The
 * fixture makes one AVI file for its whole suite and builds a new graph over it before each test:
 * file source, splitter, and a null renderer on the video output. Both audio outputs start out
 * unconnected, and the expected counts and search results depend on that. Tests that need another
 * connection add their own renderer. The format block and text tests use values built in memory
 * and need no graph.
 */
#include "dshowbase/dshowutil.h"

#include <gtest/gtest.h>

#include <dvdmedia.h>

#include <memory>
#include <string>
#include <vector>

#include "comsupport/comptr.h"
#include "dshowbase/dshowdecls.h"
#include "tests/support/ffmpegfixture.h"
#include "tests/support/tempfolder.h"
#include "tests/support/comscope.h"

namespace {

// The HRESULT is dropped, and a class that cannot be created shows as a null pointer. Callers must
// test for that, as the sound renderer test does in order to skip.
CComPtr<IBaseFilter> NewFilter(REFCLSID clsid) {
  CComPtr<IBaseFilter> pFilter;
  ::CoCreateInstance(clsid, NULL, CLSCTX_INPROC_SERVER, IID_IBaseFilter, reinterpret_cast<void**>(&pFilter));
  return pFilter;
}

// All pins of a filter in enumeration order, with references.
std::vector<CComPtr<IPin>> PinsOf(IBaseFilter* pFilter) {
  // A filter that cannot enumerate its pins gives an empty list, so a caller that takes element 0
  // directly must know that the filter has a pin.
  std::vector<CComPtr<IPin>> pins;
  CComPtr<IEnumPins> pEnum;
  if (FAILED(pFilter->EnumPins(&pEnum)))
    return pins;
  // Next overwrites the pointer without releasing what it held, so the loop step empties pPin
  // first. The list keeps a reference of its own.
  for (CComPtr<IPin> pPin; pEnum->Next(1, &pPin, NULL) == S_OK; pPin.Release())
    pins.push_back(pPin);
  return pins;
}

// COM promises one fixed pointer per object only for IUnknown, so two interface pointers can be
// compared only after both are asked for it. Null equals only null.
bool SameObject(IUnknown* p1, IUnknown* p2) {
  CComPtr<IUnknown> pIdentity1, pIdentity2;
  if (p1 == NULL || p2 == NULL)
    return p1 == p2;
  p1->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&pIdentity1));
  p2->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&pIdentity2));
  return pIdentity1.p == pIdentity2.p;
}

// A real graph of real filters: Wine's File Source and AVI Splitter over an AVI with one video and
// two audio streams, the video stream to a null renderer. The file is made once for the suite.
// Wine's splitter lists its three outputs before its input.
class DirectShowGraphTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    s_folder = new TestTempFolder;
    s_aviPath = s_folder->PathOf("three-streams.avi");
    // The result is kept and not checked here, so that SetUp can fail each test with a message.
    // The three maps put the video first and the 440 and 880 Hz tones after it, which fixes the
    // order of the output pins.
    s_bMade = ffmpeg_fixture::Make(
        "-f lavfi -i testsrc=size=64x48:rate=10 -f lavfi -i sine=frequency=440:sample_rate=22050 "
        "-f lavfi -i sine=frequency=880:sample_rate=22050 -map 0 -map 1 -map 2 -t 1 -c:v rawvideo -pix_fmt bgr24 -c:a pcm_s16le",
        s_aviPath);
  }
  static void TearDownTestSuite() {
    delete s_folder;
    s_folder = NULL;
  }

  // Wine's null renderer accepts any type.
  void SetUp() override {
    ASSERT_TRUE(s_bMade) << "ffmpeg made no " << s_aviPath;
    ASSERT_EQ(S_OK, ::CoCreateInstance(CLSID_FilterGraph, NULL, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                       reinterpret_cast<void**>(&m_pGraph)));
    // Each char becomes one wchar_t with no code page conversion, so the path has to be plain
    // ASCII.
    const std::wstring widePath(s_aviPath.begin(), s_aviPath.end());
    ASSERT_EQ(S_OK, m_pGraph->AddSourceFilter(widePath.c_str(), L"Source", &m_pSource));
    m_pSplitter = NewFilter(CLSID_AviSplitter);
    ASSERT_TRUE(m_pSplitter);
    ASSERT_EQ(S_OK, m_pGraph->AddFilter(m_pSplitter, L"Splitter"));
    m_pSourceOut = PinsOf(m_pSource)[0];
    // Before it is connected the splitter has only its input, so that is element 0. Once connected
    // it has its outputs as well and the input moves to element 3, which is why the pins are
    // listed again below.
    m_pSplitterIn = PinsOf(m_pSplitter)[0];
    ASSERT_EQ(S_OK, m_pGraph->ConnectDirect(m_pSourceOut, m_pSplitterIn, NULL));
    const std::vector<CComPtr<IPin>> pins = PinsOf(m_pSplitter);
    ASSERT_EQ(4u, pins.size());
    ASSERT_TRUE(pins[3] == m_pSplitterIn);
    m_pVideoOut = pins[0];
    m_pAudioOut1 = pins[1];
    m_pAudioOut2 = pins[2];

    m_pVideoSink = AddNullRenderer(L"Video sink");
    ASSERT_EQ(S_OK, m_pGraph->ConnectDirect(m_pVideoOut, PinsOf(m_pVideoSink)[0], NULL));
  }

  // The checks are EXPECT and not ASSERT because a fatal assertion returns without a value and is
  // allowed only in void functions.
  CComPtr<IBaseFilter> AddNullRenderer(LPCWSTR pszName) {
    CComPtr<IBaseFilter> pRenderer = NewFilter(CLSID_NullRenderer);
    EXPECT_TRUE(pRenderer);
    EXPECT_EQ(S_OK, m_pGraph->AddFilter(pRenderer, pszName));
    return pRenderer;
  }

  // These are static because SetUpTestSuite runs before any test object exists, and each test gets
  // an object of its own.
  static TestTempFolder* s_folder;
  static std::string s_aviPath;
  static bool s_bMade;

  // Members are destroyed in reverse order, so being declared first makes this outlive the
  // interface pointers below, which need COM for their release.
  ComScope m_com;
  CComPtr<IGraphBuilder> m_pGraph;
  CComPtr<IBaseFilter> m_pSource;
  CComPtr<IBaseFilter> m_pSplitter;
  CComPtr<IBaseFilter> m_pVideoSink;
  CComPtr<IPin> m_pSourceOut, m_pSplitterIn, m_pVideoOut, m_pAudioOut1, m_pAudioOut2;
};

TestTempFolder* DirectShowGraphTest::s_folder = NULL;
std::string DirectShowGraphTest::s_aviPath;
bool DirectShowGraphTest::s_bMade = false;

TEST_F(DirectShowGraphTest, CountsPinsByDirectionAndConnection) {
  // No count can be -1, so a result that the function failed to write would show.
  int nIn = -1, nOut = -1, nInConnected = -1, nOutConnected = -1;
  EXPECT_EQ(4, CountFilterPins(m_pSplitter, &nIn, &nOut, &nInConnected, &nOutConnected));
  EXPECT_EQ(1, nIn);
  EXPECT_EQ(3, nOut);
  EXPECT_EQ(1, nInConnected);
  EXPECT_EQ(1, nOutConnected);

  EXPECT_EQ(1, CountFilterPins(m_pSource, &nIn, &nOut, &nInConnected, &nOutConnected));
  EXPECT_EQ(0, nIn);
  EXPECT_EQ(1, nOutConnected);
  EXPECT_EQ(1, CountFilterPins(m_pVideoSink, &nIn, &nOut, &nInConnected, &nOutConnected));
  EXPECT_EQ(1, nInConnected);
  EXPECT_EQ(0, nOut);

  // A null filter must still write all four counts: the call before left 1 in nIn and
  // nInConnected.
  EXPECT_EQ(0, CountFilterPins(NULL, &nIn, &nOut, &nInConnected, &nOutConnected));
  EXPECT_EQ(0, nIn + nOut + nInConnected + nOutConnected);
  EXPECT_EQ(4, CountFilterPins(m_pSplitter));  // counts that are not asked for
}

TEST_F(DirectShowGraphTest, SeveralOutputsWithAndWithoutTheConnectedFlag) {
  // The flag limits the count to connected outputs. The splitter has three outputs but only the
  // video one is connected, so the answer changes from true to false until the audio sink below
  // makes a second connection.
  EXPECT_TRUE(HasSeveralOutputs(m_pSplitter, false));
  EXPECT_FALSE(HasSeveralOutputs(m_pSplitter, true));
  EXPECT_FALSE(HasSeveralOutputs(m_pSource, false));
  EXPECT_FALSE(HasSeveralOutputs(NULL, false));

  CComPtr<IBaseFilter> pAudioSink = AddNullRenderer(L"Audio sink");
  ASSERT_EQ(S_OK, m_pGraph->ConnectDirect(m_pAudioOut2, PinsOf(pAudioSink)[0], NULL));
  EXPECT_TRUE(HasSeveralOutputs(m_pSplitter, true));
}

TEST_F(DirectShowGraphTest, FindsPinsUpstreamAndByDirection) {
  // Without a pin the search starts from the filter's input. With one, it starts from exactly that
  // pin.
  EXPECT_TRUE(UpstreamPinOf(m_pSplitter) == m_pSourceOut);
  EXPECT_TRUE(UpstreamPinOf(m_pSplitter, m_pSplitterIn) == m_pSourceOut);
  EXPECT_TRUE(UpstreamPinOf(m_pVideoSink) == m_pVideoOut);
  EXPECT_TRUE(UpstreamPinOf(m_pSplitter, m_pVideoOut) == NULL);  // an output has nothing upstream
  EXPECT_TRUE(UpstreamPinOf(m_pSource) == NULL);
  EXPECT_TRUE(UpstreamPinOf(NULL) == NULL);

  EXPECT_TRUE(FirstPinOfDirection(m_pSplitter, PINDIR_INPUT) == m_pSplitterIn);
  EXPECT_TRUE(FirstPinOfDirection(m_pSplitter, PINDIR_OUTPUT) == m_pVideoOut);
  EXPECT_TRUE(FirstPinOfDirection(m_pVideoSink, PINDIR_OUTPUT) == NULL);
  // The video output comes first but is taken by its sink, so the first free output is the first
  // audio one. The only input is connected, so no free input is found.
  EXPECT_TRUE(FirstFreePinOfDirection(m_pSplitter, PINDIR_OUTPUT) == m_pAudioOut1);
  EXPECT_TRUE(FirstFreePinOfDirection(m_pSplitter, PINDIR_INPUT) == NULL);
  EXPECT_TRUE(FirstPinOfDirection(NULL, PINDIR_INPUT) == NULL);
  EXPECT_TRUE(FirstFreePinOfDirection(NULL, PINDIR_OUTPUT) == NULL);
}

TEST_F(DirectShowGraphTest, HandsOutPinsAndFiltersWithoutAReference) {
  // Our references, the filter's and the enumeration's are counted by AddRef/Release pairs.
  m_pAudioOut1->AddRef();
  // Release returns the count that is left, so the pair reads the current count without changing
  // it. A helper that kept a reference would make the second reading one higher.
  const ULONG nBefore = m_pAudioOut1->Release();
  ASSERT_TRUE(FirstFreePinOfDirection(m_pSplitter, PINDIR_OUTPUT) == m_pAudioOut1);
  m_pAudioOut1->AddRef();
  EXPECT_EQ(nBefore, m_pAudioOut1->Release());

  m_pSplitter.p->AddRef();
  const ULONG nFilterBefore = m_pSplitter.p->Release();
  // SameObject releases the two identities it asks for, so it does not disturb the count that is
  // compared below.
  EXPECT_TRUE(SameObject(PinOwnerFilter(m_pVideoOut), m_pSplitter));
  m_pSplitter.p->AddRef();
  EXPECT_EQ(nFilterBefore, m_pSplitter.p->Release());
  EXPECT_TRUE(PinOwnerFilter(NULL) == NULL);
}

TEST_F(DirectShowGraphTest, NamesAndClassIds) {
  EXPECT_TRUE(FilterClassId(m_pSplitter) == CLSID_AviSplitter);
  EXPECT_TRUE(FilterClassId(m_pVideoSink) == CLSID_NullRenderer);
  // AddSourceFilter picked this class itself: the fixture gave it only a path and a name.
  EXPECT_TRUE(FilterClassId(m_pSource) == CLSID_AsyncReader);
  EXPECT_TRUE(FilterClassId(NULL) == GUID_NULL);

  EXPECT_STREQ(L"Splitter", FilterDisplayName(m_pSplitter));
  EXPECT_STREQ(L"Video sink", FilterDisplayName(m_pVideoSink));
  EXPECT_STREQ(L"", FilterDisplayName(NULL));
  // Pin names come from the splitter, unlike the filter names above, which are the ones given to
  // AddFilter.
  EXPECT_STREQ(L"Stream 00", PinDisplayName(m_pVideoOut));
  EXPECT_STREQ(L"input pin", PinDisplayName(m_pSplitterIn));
  EXPECT_STREQ(L"", PinDisplayName(NULL));
}

TEST_F(DirectShowGraphTest, BitmapHeaderOfTheConnectedVideoType) {
  AM_MEDIA_TYPE mt = {};
  // The call allocates the format block and hands it to the caller, so the test frees pbFormat
  // itself.
  ASSERT_EQ(S_OK, m_pVideoOut->ConnectionMediaType(&mt));
  BITMAPINFOHEADER header = {};
  EXPECT_TRUE(CopyVideoBitmapHeader(&mt, &header));
  EXPECT_EQ(64, header.biWidth);
  // The sign of the height only tells the order of the rows, so either sign is accepted.
  EXPECT_EQ(48, labs(header.biHeight));
  EXPECT_EQ(sizeof(BITMAPINFOHEADER), header.biSize);
  ::CoTaskMemFree(mt.pbFormat);

  // The audio stream's type, as its pin offers it.
  CComPtr<IEnumMediaTypes> pTypes;
  // This pin is not connected and has no connection type, so the test takes the first type the pin
  // offers.
  ASSERT_EQ(S_OK, m_pAudioOut1->EnumMediaTypes(&pTypes));
  AM_MEDIA_TYPE* pAudio = NULL;
  // Next allocates both the structure and its format block. The block is freed first, because its
  // address is stored in the structure.
  ASSERT_EQ(S_OK, pTypes->Next(1, &pAudio, NULL));
  EXPECT_TRUE(pAudio->formattype == FORMAT_WaveFormatEx);
  BITMAPINFOHEADER untouched = {};
  // A marker value: a copy that is refused must leave the caller's header as it was.
  untouched.biWidth = 77;
  EXPECT_FALSE(CopyVideoBitmapHeader(pAudio, &untouched));
  EXPECT_EQ(77, untouched.biWidth);
  ::CoTaskMemFree(pAudio->pbFormat);
  ::CoTaskMemFree(pAudio);
}

TEST_F(DirectShowGraphTest, AudioRendererTest) {
  EXPECT_FALSE(IsAudioRendererFilter(m_pVideoSink));  // no IBasicAudio, not an audio class
  EXPECT_FALSE(IsAudioRendererFilter(m_pSplitter));
  EXPECT_FALSE(IsAudioRendererFilter(NULL));

  CComPtr<IBaseFilter> pDirectSound = NewFilter(CLSID_DSoundRender);
  if (!pDirectSound)
    GTEST_SKIP() << "no sound device: the DirectSound renderer cannot be made";
  EXPECT_TRUE(IsAudioRendererFilter(pDirectSound));  // by its class, unconnected
  ASSERT_EQ(S_OK, m_pGraph->AddFilter(pDirectSound, L"Sound"));
  ASSERT_EQ(S_OK, m_pGraph->ConnectDirect(m_pAudioOut1, PinsOf(pDirectSound)[0], NULL));
  EXPECT_TRUE(IsAudioRendererFilter(pDirectSound));  // by its shape and its connection type
}

TEST_F(DirectShowGraphTest, RunningObjectTableRegistration) {
  DWORD dwFirst = 0, dwSecond = 0;
  ASSERT_EQ(S_OK, RegisterGraphInRot(m_pGraph, &dwFirst));
  // The second registration of one name answers MK_S_MONIKERALREADYREGISTERED, a success.
  ASSERT_TRUE(SUCCEEDED(RegisterGraphInRot(m_pGraph, &dwSecond)));
  EXPECT_NE(0u, dwFirst);
  EXPECT_NE(dwFirst, dwSecond);

  // The graph tools find it by its display name.
  CComPtr<IRunningObjectTable> pTable;
  ASSERT_EQ(S_OK, ::GetRunningObjectTable(0, &pTable));
  wchar_t szName[128];
  // The table is searched by moniker, so this text has to match the name that RegisterGraphInRot
  // builds, including the padding and the process id.
  swprintf(szName, 128, L"FilterGraph %08p pid %08x (Orrin)", static_cast<void*>(m_pGraph.p),
           static_cast<unsigned>(::GetCurrentProcessId()));
  CComPtr<IMoniker> pMoniker;
  ASSERT_EQ(S_OK, ::CreateItemMoniker(L"!", szName, &pMoniker));
  CComPtr<IUnknown> pFound;
  ASSERT_EQ(S_OK, pTable->GetObject(pMoniker, &pFound));
  EXPECT_TRUE(SameObject(pFound, m_pGraph));
  // GetObject writes over the pointer without releasing it, so pFound is emptied before it is used
  // again.
  pFound.Release();

  // Revoking sets the cookie to zero, and zero means nothing is registered. A second call with the
  // same variable is then harmless, as the zero and null calls below show.
  RevokeGraphFromRot(&dwFirst);
  EXPECT_EQ(0u, dwFirst);
  EXPECT_EQ(S_OK, pTable->GetObject(pMoniker, &pFound)) << "the second registration stays";
  pFound.Release();
  RevokeGraphFromRot(&dwSecond);
  EXPECT_NE(S_OK, pTable->GetObject(pMoniker, &pFound));

  DWORD dwZero = 0;
  RevokeGraphFromRot(&dwZero);
  EXPECT_EQ(0u, dwZero);
  RevokeGraphFromRot(NULL);
  EXPECT_EQ(E_POINTER, RegisterGraphInRot(m_pGraph, NULL));
}

// Format blocks as an upstream filter may hand them: the header is read only from a block long
// enough to hold it, and only for the four video format types.
TEST(CopyVideoBitmapHeader, ReadsOnlyWhatTheFormatBlockHolds) {
  // The offsets follow from the structures: two rectangles of 16 bytes, two DWORDs and an 8-byte
  // frame time make 48, and the second version adds six DWORDs for 72. The MPEG formats begin with
  // the same headers. Written as numbers, the offsets check the code independently of its own
  // structure types.
  const struct {
    const GUID* formatType;
    size_t headerOffset;
    const char* name;
  } kTypes[] = {
      {&FORMAT_VideoInfo, 48, "VideoInfo"},
      {&FORMAT_MPEGVideo, 48, "MPEGVideo"},
      {&FORMAT_VideoInfo2, 72, "VideoInfo2"},
      {&FORMAT_MPEG2Video, 72, "MPEG2Video"},
  };
  for (const auto& type : kTypes) {
    SCOPED_TRACE(type.name);
    // The smallest block that holds the whole header: 48 + 40 = 88 bytes for the first kind and 72
    // + 40 = 112 for the second.
    std::vector<BYTE> block(type.headerOffset + sizeof(BITMAPINFOHEADER), 0);
    BITMAPINFOHEADER source = {};
    source.biSize = sizeof(source);
    source.biWidth = 720;
    // A negative height marks rows stored from the top down, and the copy has to keep the sign.
    source.biHeight = -576;
    source.biCompression = MAKEFOURCC('Y', 'V', '1', '2');
    memcpy(&block[type.headerOffset], &source, sizeof(source));
    AM_MEDIA_TYPE mt = {};
    mt.majortype = MEDIATYPE_Video;
    mt.formattype = *type.formatType;
    mt.pbFormat = block.data();

    mt.cbFormat = static_cast<ULONG>(block.size());
    BITMAPINFOHEADER header = {};
    EXPECT_TRUE(CopyVideoBitmapHeader(&mt, &header));
    EXPECT_EQ(0, memcmp(&source, &header, sizeof(header)));

    // One byte short: a heap block of exactly that size, so that a read past it would be seen.
    mt.cbFormat = static_cast<ULONG>(block.size() - 1);
    std::unique_ptr<BYTE[]> shortBlock(new BYTE[mt.cbFormat]);
    memcpy(shortBlock.get(), block.data(), mt.cbFormat);
    mt.pbFormat = shortBlock.get();
    BITMAPINFOHEADER untouched = {};
    untouched.biWidth = 1;
    // With 87 or 111 bytes the last byte of the header is missing, and the copy must be refused as
    // a whole and not done in part.
    EXPECT_FALSE(CopyVideoBitmapHeader(&mt, &untouched));
    EXPECT_EQ(1, untouched.biWidth);

    mt.cbFormat = 0;
    mt.pbFormat = NULL;
    EXPECT_FALSE(CopyVideoBitmapHeader(&mt, &untouched));
    mt.cbFormat = static_cast<ULONG>(block.size());  // a length without a block
    EXPECT_FALSE(CopyVideoBitmapHeader(&mt, &untouched));
    EXPECT_EQ(1, untouched.biWidth);
  }

  // This block is shorter than a bitmap header and has an audio format type, so there is nothing
  // in it to copy.
  WAVEFORMATEX wave = {};
  AM_MEDIA_TYPE audio = {};
  audio.majortype = MEDIATYPE_Audio;
  audio.formattype = FORMAT_WaveFormatEx;
  audio.cbFormat = sizeof(wave);
  audio.pbFormat = reinterpret_cast<BYTE*>(&wave);
  BITMAPINFOHEADER untouched = {};
  untouched.biWidth = 5;
  EXPECT_FALSE(CopyVideoBitmapHeader(&audio, &untouched));
  EXPECT_EQ(5, untouched.biWidth);
  EXPECT_FALSE(CopyVideoBitmapHeader(NULL, &untouched));
}

TEST(HexTextToBytes, DigitPairsUntilTheFirstNonDigit) {
  // Whitespace around the text is dropped, and each full pair of characters gives one byte. From
  // the first character that is no hexadecimal digit the bytes stay zero but still count: "0AZZ11"
  // has three pairs and gives 0A 00 00. A last character without a partner is left out, so "ABC"
  // gives only AB.
  const struct {
    const char* text;
    std::vector<BYTE> bytes;
  } kCases[] = {
      {" 0a1B ", {0x0A, 0x1B}},
      {"0AZZ11", {0x0A, 0x00, 0x00}},
      {"ABC", {0xAB}},
      {"", {}},
      {"\t\r\nff00\n", {0xFF, 0x00}},
      {"0G12", {0x00, 0x00}},
      {"1234567890abcdef", {0x12, 0x34, 0x56, 0x78, 0x90, 0xAB, 0xCD, 0xEF}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    CByteArray bytes;
    bytes.Add(0x77);  // what was in the array before goes
    HexTextToBytes(c.text, bytes);
    // The size is asserted first, because the loop below indexes the array by the expected length.
    ASSERT_EQ(static_cast<INT_PTR>(c.bytes.size()), bytes.GetSize());
    for (size_t i = 0; i < c.bytes.size(); ++i)
      EXPECT_EQ(c.bytes[i], bytes[static_cast<INT_PTR>(i)]) << "byte " << i;
  }
}

TEST(GuidText, BothWays) {
  // The text has braces and upper-case digits. Reading it back below accepts either case.
  EXPECT_STREQ(L"{00000000-0000-0000-0000-000000000000}", TextFromGuid(GUID_NULL));
  EXPECT_STREQ(L"{E436EBB3-524F-11CE-9F53-0020AF0BA770}", TextFromGuid(CLSID_FilterGraph));
  EXPECT_TRUE(GuidFromText("{E436EBB3-524F-11CE-9F53-0020AF0BA770}") == CLSID_FilterGraph);
  EXPECT_TRUE(GuidFromText("{e436ebb3-524f-11ce-9f53-0020af0ba770}") == CLSID_FilterGraph);
  EXPECT_TRUE(GuidFromText(CString(TextFromGuid(IID_IGraphBuilder))) == IID_IGraphBuilder);
  // Failure is reported as GUID_NULL, so a caller cannot tell bad text from the text of the null
  // GUID. Besides plain words, the list has a GUID without braces, one that is a digit short, one
  // with a G among its digits and one with a character after the closing brace.
  const char* kNotGuids[] = {
      "", "not a guid", "E436EBB3-524F-11CE-9F53-0020AF0BA770", "{E436EBB3-524F-11CE-9F53-0020AF0BA77}",
      "{E436EBB3-524F-11CE-9F53-0020AF0BA77G}", "{E436EBB3-524F-11CE-9F53-0020AF0BA770}x",
      "Msxml2.DOMDocument.3.0",  // a ProgID is no GUID text
  };
  for (const char* pszText : kNotGuids)
    EXPECT_TRUE(GuidFromText(pszText) == GUID_NULL) << pszText;
}

}  // namespace
