// The graph builder in Wine's real Filter Graph Manager: the AVI fixtures rendered through our
// source and the system's decoders and renderers and played to the end; the order of attempts by
// merit; failed attempts taken back out of the graph; the rendering chain; blocked system filters.
#include "playback/graphbuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "playback/enginegraph/basegraph.h"
#include "dshowbase/dshowutil.h"
#include "playback/filters/avi/avisplitter.h"
#include "playback/filters/textrenderer/textnullrenderer.h"
#include "tests/playback/filters/avi/avitest_support.h"
#include "tests/playback/graphtestfilters.h"
#include "tests/playback/graphtestsupport.h"
#include "tests/support/memoryasyncsource.h"
#include "tests/support/tempfolder.h"

namespace {

using namespace graphtest;

// Ids made here differ only in their second field, so two classes of one test need different
// numbers; SinkClsid(1) in two tests is the same class id.
CLSID SinkClsid(WORD n) { return {0x7e57f17e, n, 0x4c2b, {0x9a, 0x10, 0x5e, 0x11, 0x4b, 0x00, 0x00, 0x01}}; }

// A source of the test's own, added to the graph under the name "Source".
struct TestSource {
  // Borrowed: it keeps the concrete type, whose Output(n) the tests need, and is valid only while
  // pBF or the graph holds the filter.
  CTestFilter* pFilter;
  CComPtr<IBaseFilter> pBF;
};

// Failure is reported with EXPECT because gtest's ASSERT macros return without a value and so
// cannot stand in a function that returns one. An empty list of outputs is allowed and gives a
// source with nothing to render.
TestSource AddSource(IGraphBuilder* pGraph, const std::vector<TestPinSpec>& outputs) {
  TestSource source;
  source.pFilter = new CTestFilter(GUID_NULL, outputs);
  source.pBF = static_cast<IBaseFilter*>(source.pFilter);
  EXPECT_EQ(S_OK, pGraph->AddFilter(source.pBF, L"Source"));
  return source;
}

// An own-list row for a test sink class, taking (major, subtype).
CGraphFilter* SinkEntry(const TestSinkClass& sinkClass, REFGUID major, REFGUID subtype, UINT64 merit) {
  // The list is flat, a major type followed by its subtype, so the order of the two AddTail calls
  // matters. These types are what the builder is told; what the sink accepts once it is created is
  // set apart from them in its TestSinkClass, and the two may disagree on purpose.
  CList<GUID, const GUID&> types;
  types.AddTail(major);
  types.AddTail(subtype);
  return new CGraphCustomFilter(sinkClass.clsid, types, sinkClass.name.c_str(), merit);
}

// The expected code for a missing file is not written down but asked of a plain graph first, so
// the test holds whatever code the system picks. The builder must pass that code on unchanged and
// leave no filter behind.
TEST(GraphBuilderFile, RefusalsComeBackAsTheyWereGiven) {
  ComScope com;
  TestTempFolder folder;
  const std::string missing = folder.PathOf("missing.avi");
  HRESULT hrSystem;
  {
    CComPtr<IGraphBuilder> pGraph = NewGraph();
    CComPtr<IBaseFilter> pSource;
    hrSystem = pGraph->AddSourceFilter(Wide(missing).c_str(), L"missing", &pSource);
  }
  // Without a real failure here the rows below would compare against a success and prove nothing.
  ASSERT_TRUE(FAILED(hrSystem));
  // Blanks around a path are dropped before it is used: a path of blanks and a tab counts as empty
  // and gives E_FAIL, while the missing path with two blanks before and one after gives the same
  // code as without them.
  const struct {
    std::string path;
    HRESULT expected;
  } cases[] = {
      {"", E_FAIL},
      {" \t ", E_FAIL},
      {missing, hrSystem},
      {"  " + missing + " ", hrSystem},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    CComPtr<IGraphBuilder> pGraph = NewGraph();
    CPlayerSettings settings;
    CGraphBuilderFile builder(pGraph, NULL, settings);
    EXPECT_EQ(c.expected, builder.RenderMediaFile(CString(c.path.c_str())));
    EXPECT_TRUE(GraphFilters(pGraph).empty());
  }
}

// The Windows Media reader opens ".asf", ".wmv" and ".wma" names and files that begin like ASF,
// but no web address; here a stand-in registered for this process takes its place.
TEST(GraphBuilderFile, TheWindowsMediaReaderOpensAsfNamesAndContent) {
  ComScope com;
  const CLSID kClsidWMAsfReader = {0x187463a0, 0x5bb7, 0x11d3, {0xac, 0xbe, 0x00, 0x80, 0xc7, 0x5e, 0x24, 0x6e}};
  // The lambda holds the class id by reference, so the id has to be declared before the
  // registration and outlive it.
  CTestClassRegistration registration(kClsidWMAsfReader, [&] { return new CTestFileSource(kClsidWMAsfReader); });
  ASSERT_EQ(S_OK, registration.Result());
  TestTempFolder folder;
  // The 8 signature bytes and 64 zeros make 72 bytes, the size of "plain.dat", so the two ".dat"
  // files differ in content alone.
  const std::string asfStart("\x30\x26\xB2\x75\x8E\x66\xCF\x11", 8);
  folder.WriteBytes("movie.dat", asfStart + std::string(64, '\0'));
  folder.WriteBytes("plain.dat", std::string(72, '\0'));
  // The content is all zeros, so only the extension can bring this file to the reader.
  folder.WriteBytes("clip.wmv", std::string(72, '\0'));
  // "CLIP.WMA" is never written to disk and also shows that the case of the extension does not
  // matter. The last row has a matching extension too, yet must not reach the reader because it is
  // a web address; it points at this machine, so no outside network is needed.
  const struct {
    std::string path;
    bool bAsfReader;
  } cases[] = {
      {folder.PathOf("movie.dat"), true},
      {folder.PathOf("clip.wmv"), true},
      {folder.PathOf("CLIP.WMA"), true},  // a name alone is enough, even of a missing file
      {folder.PathOf("plain.dat"), false},
      {"http://127.0.0.1:9/clip.wmv", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    CTestFileSource::LoadedPaths().clear();
    CComPtr<IGraphBuilder> pGraph = NewGraph();
    CPlayerSettings settings;
    CGraphBuilderFile builder(pGraph, NULL, settings);
    const HRESULT hr = builder.RenderMediaFile(CString(c.path.c_str()));
    EXPECT_EQ(c.bAsfReader, GraphHasClass(pGraph, kClsidWMAsfReader));
    if (c.bAsfReader) {
      EXPECT_EQ(S_FALSE, hr);  // the stand-in has no outputs
      // The comparison with a one-element list checks two things: the path arrives unchanged, and
      // the reader is asked to load it once only.
      EXPECT_EQ(std::vector<std::wstring>{Wide(c.path)}, CTestFileSource::LoadedPaths());
    } else {
      EXPECT_TRUE(CTestFileSource::LoadedPaths().empty());
    }
  }
}

// An engine graph that opens files itself and tells which path it was given.
class CPathRecordingEngine : public DSObjects::CBaseGraph {
public:
  CPathRecordingEngine(MediaEngine kind, HRESULT hrOpen) : m_kind(kind), m_hrOpen(hrOpen) {}
  // The builder learns from this answer that the graph opens files itself, and then calls
  // RenderFile instead of looking for a source filter.
  MediaEngine STDMETHODCALLTYPE QueryEngineKind() override { return m_kind; }
  // Recording comes before the result is returned, so a refused open leaves its path in the list
  // as well.
  STDMETHODIMP RenderFile(LPCWSTR pszFile, LPCWSTR) override {
    m_opened.push_back(pszFile);
    return m_hrOpen;
  }
  std::vector<std::wstring> m_opened;

private:
  MediaEngine m_kind;
  HRESULT m_hrOpen;
};

// The fixture is a good AVI file on purpose: a builder that overlooked the engine kind could load
// it through our own source, and m_opened would stay empty. The second case has the engine refuse,
// and its code must come back as it is.
TEST(GraphBuilderFile, AnEngineGraphOpensThePathItself) {
  ComScope com;
  const std::string path = AviFixturePath("rgb24_pcm.avi");  // one our own source would load
  const struct {
    MediaEngine kind;
    HRESULT hrOpen;
  } cases[] = {{MediaEngineRealMedia, S_OK}, {MediaEngineShockwave, VFW_E_UNSUPPORTED_STREAM}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    auto* pEngine = new CPathRecordingEngine(c.kind, c.hrOpen);
    CComPtr<IGraphBuilder> pGraph;
    // From here pGraph keeps the engine alive; pEngine is only borrowed, to read m_opened after
    // the call.
    ASSERT_EQ(S_OK, pEngine->NonDelegatingQueryInterface(IID_IGraphBuilder, reinterpret_cast<void**>(&pGraph)));
    CPlayerSettings settings;
    CGraphBuilderFile builder(pGraph, NULL, settings);
    // The blank before and the tab after the path must be gone by the time the engine sees it.
    EXPECT_EQ(c.hrOpen, builder.RenderMediaFile(CString((" " + path + "\t").c_str())));
    EXPECT_EQ(std::vector<std::wstring>{Wide(path)}, pEngine->m_opened);
  }
}

// ---------------------------------------------------------------------------------------------
class GraphBuilderRendering : public ::testing::Test {
protected:
  // The log of created sinks is shared by all tests, so each one starts by emptying it. Tests that
  // loop over cases and read the log empty it again for each case.
  void SetUp() override { CTestSink::CreationLog().clear(); }

  // Members are constructed in the order they are declared and destroyed in reverse, so m_com must
  // stay first: it is then in place before NewGraph runs and still there when m_pGraph is
  // released.
  ComScope m_com;
  CComPtr<IGraphBuilder> m_pGraph = NewGraph();
};

// The sinks are registered with GUID_NULL as their accepted type and refuse every connection, so
// the builder has to go through all its candidates. The creation log then shows the whole order of
// attempts, not just the first one.
TEST_F(GraphBuilderRendering, CandidatesAreTriedByMeritThenExactMatchFirst) {
  struct Entry {
    std::wstring name;
    UINT64 merit;
    GUID major, subtype;
  };
  // In the first case 0x70 comes before the two at 0x60, where the exact type beats the open
  // subtype although it was added later; then come 0x50 and the least candidate. The blocking
  // record and the record of another type are never created. In the second case a merit higher by
  // just 1 puts "any major" ahead of the exact match.
  const struct {
    std::vector<Entry> entries;
    std::vector<std::wstring> expectedAttempts;
  } cases[] = {
      {{{L"low exact", 0x0000005000000000, kTestMajorA, kTestSubtype},
        {L"even any subtype", 0x0000006000000000, kTestMajorA, GUID_NULL},
        {L"even exact", 0x0000006000000000, kTestMajorA, kTestSubtype},
        {L"high any subtype", 0x0000007000000000, kTestMajorA, GUID_NULL},
        {L"blocking", MERIT64_BLOCKING, kTestMajorA, kTestSubtype},
        {L"least candidate", MERIT64_CANDIDATE, kTestMajorA, kTestSubtype},
        {L"other type", 0x0000009000000000, kTestMajorB, kTestSubtype}},
       {L"high any subtype", L"even exact", L"even any subtype", L"low exact", L"least candidate"}},
      {{{L"any type", 0x0000006000000000, GUID_NULL, GUID_NULL},
        {L"exact", 0x0000006000000000, kTestMajorA, kTestSubtype},
        {L"any major", 0x0000006000000001, GUID_NULL, kTestSubtype}},
       {L"any major", L"exact", L"any type"}},
  };
  for (const auto& c : cases) {
    CTestSink::CreationLog().clear();
    CComPtr<IGraphBuilder> pGraph = NewGraph();
    TestSource source = AddSource(pGraph, {{L"Out", {kTestMajorA, kTestSubtype}}});
    CGraphBuilder builder(pGraph, NULL);
    // The registrations must last until the rendering below is done, since the builder creates the
    // sinks by class id; ending each one inside the loop would take its class away too early.
    std::vector<std::unique_ptr<CTestSinkRegistration>> registrations;
    for (size_t i = 0; i < c.entries.size(); ++i) {
      const TestSinkClass sinkClass = {SinkClsid(static_cast<WORD>(i)), c.entries[i].name, GUID_NULL, GUID_NULL};
      registrations.push_back(std::make_unique<CTestSinkRegistration>(sinkClass));
      ASSERT_EQ(S_OK, registrations.back()->Result());
      builder.AddFilterEntry(SinkEntry(sinkClass, c.entries[i].major, c.entries[i].subtype, c.entries[i].merit));
    }
    // Taken after the source was added and before any attempt, so the comparison at the end shows
    // that each refused sink was removed again.
    const std::vector<std::wstring> before = GraphState(pGraph);
    EXPECT_EQ(E_FAIL, builder.RenderOutputPin(source.pFilter->Output(0)));
    EXPECT_EQ(c.expectedAttempts, CTestSink::CreationLog()) << Joined(CTestSink::CreationLog());
    EXPECT_EQ(before, GraphState(pGraph)) << Joined(GraphState(pGraph));
  }
}

TEST_F(GraphBuilderRendering, FailedAttemptsAreTakenBackOutOfTheGraph) {
  // "decoder" passes A on as B, "converter" B on as C, which nothing takes; "renderer" takes A.
  const TestSinkClass decoder = {SinkClsid(1), L"decoder", kTestMajorA, kTestMajorB};
  const TestSinkClass converter = {SinkClsid(2), L"converter", kTestMajorB, kTestMajorC};
  const TestSinkClass renderer = {SinkClsid(3), L"renderer", kTestMajorA, GUID_NULL};
  CTestSinkRegistration registrations[] = {CTestSinkRegistration(decoder), CTestSinkRegistration(converter),
                                           CTestSinkRegistration(renderer)};
  // In the second case the decoder has the higher merit and is tried first. Its output leads to
  // the converter, whose C output finds no taker, so both are removed and the renderer gets its
  // turn. In the third case pin C fails and pin A succeeds, which makes the result a partial
  // render rather than an error.
  const struct {
    bool bWithRenderer;
    std::vector<TestPinSpec> outputs;
    HRESULT expected;
    std::vector<std::wstring> added;  // besides the graph before
  } cases[] = {
      {false, {{L"A", {kTestMajorA, kTestSubtype}}}, VFW_E_CANNOT_RENDER, {}},
      {true, {{L"A", {kTestMajorA, kTestSubtype}}}, S_OK, {L"renderer", L"Source.A > renderer.In"}},
      {true, {{L"C", {kTestMajorC, kTestSubtype}}, {L"A", {kTestMajorA, kTestSubtype}}}, VFW_S_PARTIAL_RENDER,
       {L"renderer", L"Source.A > renderer.In"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    CTestSink::CreationLog().clear();
    CComPtr<IGraphBuilder> pGraph = NewGraph();
    TestSource source = AddSource(pGraph, c.outputs);
    CGraphBuilder builder(pGraph, NULL);
    builder.AddFilterEntry(SinkEntry(decoder, kTestMajorA, kTestSubtype, 0x0000007000000000));
    builder.AddFilterEntry(SinkEntry(converter, kTestMajorB, kTestSubtype, 0x0000007000000000));
    if (c.bWithRenderer) builder.AddFilterEntry(SinkEntry(renderer, kTestMajorA, kTestSubtype, 0x0000006000000000));
    std::vector<std::wstring> expected = GraphState(pGraph);
    // GraphState returns its lines sorted, so the added ones have to be sorted in among those of
    // the graph before.
    expected.insert(expected.end(), c.added.begin(), c.added.end());
    std::sort(expected.begin(), expected.end());

    EXPECT_EQ(c.expected, builder.RenderFilterOutputs(source.pBF));
    EXPECT_EQ(expected, GraphState(pGraph)) << Joined(GraphState(pGraph));
    // Nothing takes type C, so a failing C pin creates no filter and the log starts with the
    // decoder in each case. Using at() makes a log that is too short throw instead of reading past
    // its end.
    EXPECT_EQ(L"decoder", CTestSink::CreationLog().at(0));
    EXPECT_EQ(L"converter", CTestSink::CreationLog().at(1));
  }
}

// The tee has the higher merit, so for its own output it would again come first if it were
// offered. One "tee" in the log, followed by the renderer, shows that it was passed over there.
TEST_F(GraphBuilderRendering, AFilterIsNotOfferedForItsOwnOutput) {
  // "tee" passes A on as A: offered below itself, it would be connected without end.
  const TestSinkClass tee = {SinkClsid(1), L"tee", kTestMajorA, kTestMajorA};
  const TestSinkClass renderer = {SinkClsid(2), L"renderer", kTestMajorA, GUID_NULL};
  CTestSinkRegistration registrations[] = {CTestSinkRegistration(tee), CTestSinkRegistration(renderer)};
  TestSource source = AddSource(m_pGraph, {{L"A", {kTestMajorA, kTestSubtype}}});
  CGraphBuilder builder(m_pGraph, NULL);
  builder.AddFilterEntry(SinkEntry(tee, kTestMajorA, kTestSubtype, 0x0000007000000000));
  builder.AddFilterEntry(SinkEntry(renderer, kTestMajorA, kTestSubtype, 0x0000006000000000));

  EXPECT_EQ(S_OK, builder.RenderOutputPin(source.pFilter->Output(0)));  // the tee's one output rendered
  EXPECT_EQ((std::vector<std::wstring>{L"tee", L"renderer"}), CTestSink::CreationLog());
  // The lines are in plain character order, with capitals before small letters, which is why
  // "Source" precedes "renderer".
  EXPECT_EQ((std::vector<std::wstring>{L"Source", L"Source.A > tee.In", L"renderer", L"tee",
                                       L"tee.Out > renderer.In"}),
            GraphState(m_pGraph));
}

TEST_F(GraphBuilderRendering, AFreeInputAlreadyInTheGraphComesBeforeNewFilters) {
  const TestSinkClass renderer = {SinkClsid(1), L"renderer", kTestMajorA, GUID_NULL};
  CTestSinkRegistration registration(renderer);
  TestSource source = AddSource(m_pGraph, {{L"A", {kTestMajorA, kTestSubtype}}});
  CComPtr<IBaseFilter> pPlaced;
  // Creating the sink by hand writes the first entry of the log; a second entry after rendering
  // would mean that the builder made a filter of its own instead of using the free input.
  ASSERT_EQ(S_OK, ::CoCreateInstance(renderer.clsid, NULL, CLSCTX_ALL, IID_IBaseFilter,
                                     reinterpret_cast<void**>(&pPlaced)));
  ASSERT_EQ(S_OK, m_pGraph->AddFilter(pPlaced, L"placed"));
  CGraphBuilder builder(m_pGraph, NULL);
  builder.AddFilterEntry(SinkEntry(renderer, kTestMajorA, kTestSubtype, 0x0000007000000000));

  EXPECT_TRUE(SUCCEEDED(builder.RenderOutputPin(source.pFilter->Output(0))));
  EXPECT_EQ(1u, CTestSink::CreationLog().size());  // only the one placed by hand
  EXPECT_EQ((std::vector<std::wstring>{L"Source", L"Source.A > placed.In", L"placed"}), GraphState(m_pGraph));
}

// A pin whose name begins with "~" is meant to be left alone when a filter's outputs are rendered.
// It is skipped rather than counted as a failure: next to a rendered pin the result is S_OK, not a
// partial render, and alone it gives S_FALSE, as a filter without outputs does.
TEST_F(GraphBuilderRendering, OutputsThatAreConnectedHiddenOrMissingAreNotRendered) {
  const TestSinkClass renderer = {SinkClsid(1), L"renderer", kTestMajorA, GUID_NULL};
  CTestSinkRegistration registration(renderer);
  const struct {
    std::vector<TestPinSpec> outputs;
    HRESULT expected;
  } cases[] = {
      {{}, S_FALSE},
      {{{L"~CC", {kTestMajorA, kTestSubtype}}}, S_FALSE},
      {{{L"~CC", {kTestMajorA, kTestSubtype}}, {L"A", {kTestMajorA, kTestSubtype}}}, S_OK},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.outputs.size());
    CComPtr<IGraphBuilder> pGraph = NewGraph();
    TestSource source = AddSource(pGraph, c.outputs);
    CGraphBuilder builder(pGraph, NULL);
    builder.AddFilterEntry(SinkEntry(renderer, kTestMajorA, kTestSubtype, 0x0000007000000000));
    EXPECT_EQ(c.expected, builder.RenderFilterOutputs(source.pBF));
    for (const std::wstring& line : GraphState(pGraph)) EXPECT_EQ(std::wstring::npos, line.find(L"~CC"));
    // A second pass finds nothing left to render.
    EXPECT_EQ(S_FALSE, builder.RenderFilterOutputs(source.pBF));
  }
  CComPtr<IGraphBuilder> pGraph = NewGraph();
  TestSource source = AddSource(pGraph, {{L"A", {kTestMajorA, kTestSubtype}}});
  CGraphBuilder builder(pGraph, NULL);
  builder.AddFilterEntry(SinkEntry(renderer, kTestMajorA, kTestSubtype, 0x0000007000000000));
  // Success here is S_FALSE because the chain ends in a renderer without outputs; the tee test
  // gets S_OK for a chain in which an output below was rendered. RenderFilterOutputs reports S_OK
  // for this same connection, so the two results must not be read alike.
  ASSERT_EQ(S_FALSE, builder.RenderOutputPin(source.pFilter->Output(0)));
  EXPECT_EQ(E_UNEXPECTED, builder.RenderOutputPin(source.pFilter->Output(0)));  // connected now
}

// No entry is added to the builder, so the text renderer it connects is one it brings itself. The
// subtype is one made up for the tests, which shows that the major type alone decides.
TEST_F(GraphBuilderRendering, TextStreamsEndInTheTextNullRenderer) {
  for (const GUID& major : {MEDIATYPE_Text, MEDIATYPE_Subtitle}) {
    CComPtr<IGraphBuilder> pGraph = NewGraph();
    TestSource source = AddSource(pGraph, {{L"Text", {major, kTestSubtype}}});
    CGraphBuilder builder(pGraph, NULL);
    EXPECT_EQ(S_FALSE, builder.RenderOutputPin(source.pFilter->Output(0)));
    EXPECT_EQ((std::vector<std::wstring>{L"Source", L"Source.Text > TextNullRenderer.In", L"TextNullRenderer"}),
              GraphState(pGraph));
    EXPECT_TRUE(GraphHasClass(pGraph, CLSID_TextNullRenderer));
  }
}

// Two takers of streams at one merit: the one whose type is exact comes first, and a stream of no
// subtype is exact for the Ogg taker only when its data begins with "OggS".
TEST_F(GraphBuilderRendering, AStreamThatBeginsLikeOggIsOfferedAsOgg) {
  const GUID kSubtypeOgg = {0xd2855fa9, 0x61a7, 0x4db0, {0xb9, 0x79, 0x71, 0xf2, 0x97, 0xc1, 0x7a, 0x04}};
  const TestSinkClass generic = {SinkClsid(1), L"stream taker", MEDIATYPE_Stream, GUID_NULL};
  const TestSinkClass ogg = {SinkClsid(2), L"ogg splitter", MEDIATYPE_Stream, GUID_NULL};
  CTestSinkRegistration registrations[] = {CTestSinkRegistration(generic), CTestSinkRegistration(ogg)};
  // "Ogg!" is a near miss: three matching characters are not enough.
  const struct {
    const char* start;
    std::wstring taker;
  } cases[] = {{"OggS", L"ogg splitter"}, {"Ogg!", L"stream taker"}, {"RIFF", L"stream taker"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.start);
    CTestSink::CreationLog().clear();
    // Only the four characters are copied, without the closing 0 of the literal; the resize fills
    // the rest with zeros.
    std::vector<BYTE> bytes(c.start, c.start + 4);
    bytes.resize(4096);
    CComPtr<IGraphBuilder> pGraph = NewGraph();
    CMemoryReader* pReader = new CMemoryReader(bytes, MEDIASUBTYPE_NULL);
    CComPtr<IBaseFilter> pReaderBF = static_cast<IBaseFilter*>(pReader);
    ASSERT_EQ(S_OK, pGraph->AddFilter(pReaderBF, L"reader"));
    CGraphBuilder builder(pGraph, NULL);
    // The order of the two calls matters. For a stream of no subtype neither record is an exact
    // match, so with equal merits the one added first wins; only data beginning with "OggS" turns
    // the second into the exact one.
    builder.AddFilterEntry(SinkEntry(generic, MEDIATYPE_Stream, kTestSubtype, 0x0000009000000000));
    builder.AddFilterEntry(SinkEntry(ogg, MEDIATYPE_Stream, kSubtypeOgg, 0x0000009000000000));
    EXPECT_TRUE(SUCCEEDED(builder.RenderOutputPin(pReader->GetPin(0))));
    EXPECT_EQ(std::vector<std::wstring>{c.taker}, CTestSink::CreationLog());
  }
}

TEST_F(GraphBuilderRendering, FiltersJoinTheGraphUnderTheirNameTheirFileOrTheirClass) {
  const std::string path = AviFixturePath("rgb24_pcm.avi");
  CTestFilter* pNamed = new CTestFilter(GUID_NULL, {});
  CTestFilter* pByClass = new CTestFilter(SinkClsid(9), {});
  CTestFilter* pUnknown = new CTestFilter(GUID_NULL, {});
  // The constructor writes hr only when it fails, so it has to start as a success.
  HRESULT hr = S_OK;
  CAviSourceFilter* pFile = new CAviSourceFilter(NULL, &hr);
  CComPtr<IBaseFilter> pFileBF = static_cast<IBaseFilter*>(pFile);
  ASSERT_EQ(S_OK, CComQIPtr<IFileSourceFilter>(pFileBF)->Load(Wide(path).c_str(), NULL));
  // The table's smart pointers keep the new filters alive through the loop. An empty name and a
  // NULL name both ask the builder to find one: the path for a filter that has a file loaded, else
  // the class id as text, else "Unknown Filter" when the class id is GUID_NULL.
  const struct {
    CComPtr<IBaseFilter> pFilter;
    LPCWSTR pszName;
    std::wstring expected;
  } cases[] = {
      {static_cast<IBaseFilter*>(pNamed), L"given name", L"given name"},
      {static_cast<IBaseFilter*>(pByClass), L"", std::wstring(TextFromGuid(SinkClsid(9)))},
      {static_cast<IBaseFilter*>(pUnknown), NULL, L"Unknown Filter"},
      {pFileBF, NULL, Wide(path)},
  };
  CGraphBuilder builder(m_pGraph, NULL);
  for (const auto& c : cases) {
    ASSERT_EQ(S_OK, builder.AddFilterToGraph(c.pFilter, c.pszName));
    EXPECT_EQ(c.expected, FilterName(c.pFilter));
    EXPECT_EQ(S_OK, builder.AddFilterToGraph(c.pFilter, L"again"));  // already in: no change
    EXPECT_EQ(c.expected, FilterName(c.pFilter));
  }
  // Eight successful calls left four filters, so the repeated ones did not add anything twice.
  EXPECT_EQ(4u, GraphFilters(m_pGraph).size());
  EXPECT_EQ(E_FAIL, builder.AddFilterToGraph(NULL, L"none"));
}

// A graph that hands its filter work to Wine's, and keeps a filter cache of its own whose
// enumerators fall out of step, as DirectShow's do, once the cache changes. Its RemoveFilter can
// be made to fail.
class CCachingGraph : public DSObjects::CBaseGraph, public IGraphConfig {
  class CCacheEnum final : public IEnumFilters {
  public:
    // The enumerator remembers the cache's version as it was at its creation; any later change
    // makes it useless for good, since Reset is not supported.
    explicit CCacheEnum(CCachingGraph* pGraph) : m_pGraph(pGraph), m_version(pGraph->m_version) {}
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
      *ppv = riid == IID_IUnknown || riid == IID_IEnumFilters ? this : NULL;
      if (*ppv == NULL) return E_NOINTERFACE;
      AddRef();
      return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++m_cRef; }
    STDMETHODIMP_(ULONG) Release() override {
      const ULONG cRef = --m_cRef;
      if (cRef == 0) delete this;
      return cRef;
    }
    // Hands out one filter per call whatever number is asked for, and does not fill in the count,
    // so a caller has to ask for one at a time. The version is compared first: after a change even
    // an enumerator that had reached its end reports being out of step, not S_FALSE.
    STDMETHODIMP Next(ULONG, IBaseFilter** ppFilter, ULONG*) override {
      if (m_version != m_pGraph->m_version) return VFW_E_ENUM_OUT_OF_SYNC;
      if (m_next >= m_pGraph->m_cache.size()) return S_FALSE;
      return m_pGraph->m_cache[m_next++].CopyTo(ppFilter);
    }
    STDMETHODIMP Skip(ULONG) override { return E_NOTIMPL; }
    STDMETHODIMP Reset() override { return E_NOTIMPL; }
    STDMETHODIMP Clone(IEnumFilters**) override { return E_NOTIMPL; }

  private:
    // Starts at 1, which is the reference EnumCacheFilter hands to its caller without a further
    // AddRef.
    ULONG m_cRef = 1;
    // Not counted, so an enumerator must not outlive its graph.
    CCachingGraph* m_pGraph;
    int m_version;
    size_t m_next = 0;
  };

public:
  CCachingGraph() { m_pInner = NewGraph(); }

  // Both bases bring in IUnknown; this gives the class one set of its methods, passed on to the
  // object's owner.
  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    // CBaseGraph does not know of this interface here, so it is answered first; through it the
    // builder reaches the cache.
    if (riid == IID_IGraphConfig) return GetInterface(static_cast<IGraphConfig*>(this), ppv);
    return CBaseGraph::NonDelegatingQueryInterface(riid, ppv);
  }

  STDMETHODIMP AddFilter(IBaseFilter* pFilter, LPCWSTR pszName) override { return m_pInner->AddFilter(pFilter, pszName); }
  STDMETHODIMP RemoveFilter(IBaseFilter* pFilter) override {
    // The failure is returned without asking the inner graph, so the filter really stays in it and
    // EnumFilters keeps listing it.
    return m_bRemoveFails ? E_FAIL : m_pInner->RemoveFilter(pFilter);
  }
  STDMETHODIMP EnumFilters(IEnumFilters** ppEnum) override { return m_pInner->EnumFilters(ppEnum); }
  STDMETHODIMP ConnectDirect(IPin* pOut, IPin* pIn, const AM_MEDIA_TYPE* pmt) override {
    return m_pInner->ConnectDirect(pOut, pIn, pmt);
  }

  STDMETHODIMP Reconnect(IPin*, IPin*, const AM_MEDIA_TYPE*, IBaseFilter*, HANDLE, DWORD) override { return E_NOTIMPL; }
  STDMETHODIMP Reconfigure(IGraphConfigCallback*, PVOID, DWORD, HANDLE) override { return E_NOTIMPL; }
  // Takes a reference through the vector's smart pointer and does not look for duplicates. The
  // version goes up with each change of the cache, here and in RemoveFilterFromCache.
  STDMETHODIMP AddFilterToCache(IBaseFilter* pFilter) override {
    m_cache.push_back(pFilter);
    ++m_version;
    return S_OK;
  }
  STDMETHODIMP EnumCacheFilter(IEnumFilters** ppEnum) override {
    *ppEnum = new CCacheEnum(this);
    return S_OK;
  }
  STDMETHODIMP RemoveFilterFromCache(IBaseFilter* pFilter) override {
    auto found = std::find(m_cache.begin(), m_cache.end(), pFilter);
    // Nothing changed, so the version stays and running enumerators remain valid.
    if (found == m_cache.end()) return S_FALSE;
    m_cache.erase(found);
    ++m_version;
    return S_OK;
  }
  STDMETHODIMP GetStartTime(REFERENCE_TIME*) override { return E_NOTIMPL; }
  STDMETHODIMP PushThroughData(IPin*, IPinConnection*, HANDLE) override { return E_NOTIMPL; }
  STDMETHODIMP SetFilterFlags(IBaseFilter*, DWORD) override { return E_NOTIMPL; }
  STDMETHODIMP GetFilterFlags(IBaseFilter*, DWORD*) override { return E_NOTIMPL; }
  STDMETHODIMP RemoveFilterEx(IBaseFilter*, DWORD) override { return E_NOTIMPL; }

  CComPtr<IGraphBuilder> m_pInner;
  std::vector<CComPtr<IBaseFilter>> m_cache;
  int m_version = 0;
  bool m_bRemoveFails = false;
};

// The class must be registered before this is called. The sink it makes also appears in the
// creation log.
CComPtr<IBaseFilter> NewSink(const TestSinkClass& sinkClass) {
  CComPtr<IBaseFilter> pFilter;
  EXPECT_EQ(S_OK, ::CoCreateInstance(sinkClass.clsid, NULL, CLSCTX_ALL, IID_IBaseFilter,
                                     reinterpret_cast<void**>(&pFilter)));
  return pFilter;
}

// Taking a cached filter out changes the cache: the builder walks a copy, so the second cached
// filter is still tried after the first was taken out and put back.
TEST_F(GraphBuilderRendering, EveryCachedFilterIsTriedWhileTheCacheChanges) {
  const TestSinkClass refuser = {SinkClsid(1), L"refuser", GUID_NULL, GUID_NULL};
  const TestSinkClass taker = {SinkClsid(2), L"taker", kTestMajorA, GUID_NULL};
  CTestSinkRegistration registrations[] = {CTestSinkRegistration(refuser), CTestSinkRegistration(taker)};
  CCachingGraph* pCaching = new CCachingGraph;
  CComPtr<IGraphBuilder> pGraph;
  ASSERT_EQ(S_OK, pCaching->NonDelegatingQueryInterface(IID_IGraphBuilder, reinterpret_cast<void**>(&pGraph)));
  CComPtr<IBaseFilter> pRefuser = NewSink(refuser), pTaker = NewSink(taker);
  pCaching->AddFilterToCache(pRefuser);
  pCaching->AddFilterToCache(pTaker);
  TestSource source = AddSource(pGraph, {{L"A", {kTestMajorA, kTestSubtype}}});

  CGraphBuilder builder(pGraph, NULL);
  // The builder has no entries of its own here, so the connection can only come from the cache;
  // S_FALSE because the taker has no outputs.
  EXPECT_EQ(S_FALSE, builder.RenderOutputPin(source.pFilter->Output(0)));
  CComPtr<IPin> pPeer;
  ASSERT_EQ(S_OK, source.pFilter->Output(0)->ConnectedTo(&pPeer));
  EXPECT_EQ(pTaker.p, PinOwnerFilter(pPeer));
  ASSERT_EQ(1u, pCaching->m_cache.size());  // the refuser went back, the taker stayed out
  EXPECT_EQ(pRefuser.p, pCaching->m_cache[0].p);
}

// A filter that will not leave the graph ends the sweep instead of holding it forever.
TEST_F(GraphBuilderRendering, AFilterThatWillNotLeaveDoesNotHoldTheSweep) {
  CCachingGraph* pCaching = new CCachingGraph;
  CComPtr<IGraphBuilder> pGraph;
  ASSERT_EQ(S_OK, pCaching->NonDelegatingQueryInterface(IID_IGraphBuilder, reinterpret_cast<void**>(&pGraph)));
  CGraphBuilder builder(pGraph, NULL);
  // A snapshot that holds no filter, so the sweep has to remove whatever is in the graph.
  CGraphFilterSnapshot empty;
  AddSource(pGraph, {});
  pCaching->m_bRemoveFails = true;
  // That this call returns at all is the first thing tested; a sweep that started over until the
  // graph was empty would never end here.
  builder.RemoveFiltersNotIn(empty);
  EXPECT_EQ(1u, GraphFilters(pGraph).size());
  pCaching->m_bRemoveFails = false;
  // The same builder and snapshot finish the work once removal succeeds, so the failed sweep left
  // nothing behind that blocks a later one.
  builder.RemoveFiltersNotIn(empty);
  EXPECT_TRUE(GraphFilters(pGraph).empty());
}

TEST_F(GraphBuilderRendering, KeptObjectsAnswerNothingWhenNoneWereKept) {
  CGraphBuilder builder(m_pGraph, NULL);
  // Set to something other than NULL, so that the last check proves the call cleared it.
  void* pv = &builder;
  EXPECT_EQ(E_POINTER, builder.QueryKeptObjects(IID_IUnknown, NULL));
  EXPECT_EQ(E_NOINTERFACE, builder.QueryKeptObjects(IID_IUnknown, &pv));
  EXPECT_EQ(nullptr, pv);
}

}  // namespace
