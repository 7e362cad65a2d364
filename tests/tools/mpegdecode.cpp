// mpegdecode: an MPEG video elementary stream through our decoder filter into the Null Renderer,
// in a graph without a clock, as fast as it goes. Prints the pictures a second.
// usage: mpegdecode FILE.es
#include "tests/playback/filters/mpegvideo/mpegtestsource.h"

#include "comsupport/comptr.h"

#include <cstdio>
#include <fstream>
#include <iterator>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: mpegdecode FILE.es\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  std::vector<uint8_t> es((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  SequenceHeader seq = ReadSequenceHeader(es);
  if (seq.width == 0) {
    std::fprintf(stderr, "no sequence header at the start of %s\n", argv[1]);
    return 1;
  }
  ::CoInitialize(NULL);
  int status = 1;
  {
    std::vector<PushedSample> samples = SplitIntoPictures(es, 400000, false);
    const size_t pictures = samples.size();
    CComPtr<IGraphBuilder> graph;
    CComPtr<IBaseFilter> renderer;
    graph.CoCreateInstance(CLSID_FilterGraph, NULL, CLSCTX_INPROC_SERVER);
    renderer.CoCreateInstance(CLSID_NullRenderer, NULL, CLSCTX_INPROC_SERVER);
    HRESULT hr = S_OK;
    CComPtr<IBaseFilter> source = static_cast<IBaseFilter*>(new CMpegTestSource(MpegInputType(seq, true, 400000), std::move(samples)));
    CComPtr<IBaseFilter> decoder = static_cast<IBaseFilter*>(new CMpegVideoDecoderFilter(nullptr, &hr));
    graph->AddFilter(source, L"source");
    graph->AddFilter(decoder, L"decoder");
    graph->AddFilter(renderer, L"renderer");
    CComQIPtr<IMediaFilter>(graph)->SetSyncSource(NULL);
    CComPtr<IPin> out, video, decoded, rendered;
    source->FindPin(L"Out", &out);
    decoder->FindPin(L"In", &video);
    decoder->FindPin(L"Out", &decoded);
    renderer->FindPin(L"In", &rendered);
    if (SUCCEEDED(graph->ConnectDirect(out, video, nullptr)) && SUCCEEDED(graph->ConnectDirect(decoded, rendered, nullptr))) {
      CComPtr<IMediaEvent> events;
      graph->QueryInterface(IID_IMediaEvent, reinterpret_cast<void**>(&events));
      LARGE_INTEGER frequency, begin, end;
      ::QueryPerformanceFrequency(&frequency);
      ::QueryPerformanceCounter(&begin);
      CComQIPtr<IMediaControl>(graph)->Run();
      long code = 0;
      events->WaitForCompletion(60000, &code);
      ::QueryPerformanceCounter(&end);
      if (code != EC_COMPLETE) {
        // Seen here: the end of stream stuck between the transform's receive lock and the filter
        // lock that the renderer's position query takes; Stop would wait for it forever.
        std::fprintf(stderr, "the stream did not end within 60 s\n");
        std::fflush(stderr);
        ::ExitProcess(1);
      }
      CComQIPtr<IMediaControl>(graph)->Stop();
      const double seconds = double(end.QuadPart - begin.QuadPart) / double(frequency.QuadPart);
      std::printf("%zu pictures of %dx%d in %.3f s: %.0f pictures a second\n", pictures, seq.width, seq.height,
                  seconds, double(pictures) / seconds);
      status = code == EC_COMPLETE ? 0 : 1;
    } else {
      std::fprintf(stderr, "the graph did not connect\n");
    }
  }
  ::CoUninitialize();
  return status;
}
