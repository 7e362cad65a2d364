// The decoder's RGB32 output through Wine's GDI Video Renderer, as the pane shows it: the
// screen's pixels against ffmpeg's colours of the same picture.
#include "playback/filters/mpegvideo/mpegvideodecoder.h"

#include "comsupport/comptr.h"
#include "tests/playback/filters/mpegvideo/mpegtestsource.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

namespace {

// A file that cannot be opened gives an empty vector, not an error, so the caller has to check the
// size before it uses the bytes.
std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Waits while still serving this thread's message queue. A plain Sleep of the same length would
// leave messages for windows of this thread undelivered.
void PumpFor(DWORD milliseconds) {
  const DWORD end = ::GetTickCount() + milliseconds;
  while (::GetTickCount() < end) {
    MSG msg;
    while (::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessage(&msg);
    ::Sleep(10);
  }
}

// The screen's pixels of a rectangle, top-down BGRA.
std::vector<uint8_t> ScreenPixels(int width, int height) {
  BITMAPINFO info = {};
  // The negative height makes row 0 the top row. At 32 bits a row needs no padding, so the pixels
  // take exactly width x height x 4 bytes.
  info.bmiHeader = {sizeof(BITMAPINFOHEADER), width, -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  HDC screen = ::GetDC(nullptr);
  HDC memory = ::CreateCompatibleDC(screen);
  HBITMAP bitmap = ::CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = ::SelectObject(memory, bitmap);
  ::BitBlt(memory, 0, 0, width, height, screen, 0, 0, SRCCOPY);
  ::GdiFlush();
  // The copy comes after GdiFlush, since GDI may still hold the blit in a batch, and before
  // DeleteObject, which frees the memory behind bits.
  std::vector<uint8_t> pixels(static_cast<uint8_t*>(bits), static_cast<uint8_t*>(bits) + size_t(width) * height * 4);
  ::SelectObject(memory, old);
  ::DeleteObject(bitmap);
  ::DeleteDC(memory);
  ::ReleaseDC(nullptr, screen);
  return pixels;
}

// A 32-bit top-down BMP, to look at; the fourth bytes (which viewers read as alpha) made opaque.
void SaveBitmap(const std::string& path, std::vector<uint8_t> pixels, int width, int height) {
  // The vector came by value, so the caller's pixels keep their own fourth bytes.
  for (size_t i = 3; i < pixels.size(); i += 4) pixels[i] = 0xFF;
  // The pixels start after the two headers, at 14 + 40 = 54; a 352 x 240 picture makes a file of
  // 54 + 337920 = 337974 bytes.
  BITMAPFILEHEADER file = {0x4D42, DWORD(sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER) + pixels.size()), 0, 0,
                           sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER)};
  BITMAPINFOHEADER header = {sizeof(BITMAPINFOHEADER), width, -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(&file), sizeof(file));
  out.write(reinterpret_cast<const char*>(&header), sizeof(header));
  out.write(reinterpret_cast<const char*>(pixels.data()), std::streamsize(pixels.size()));
}

TEST(MpegVideoDecoderOnScreen, TheGdiRendererShowsFfmpegsColours) {
  // The block below closes before CoUninitialize, so the smart pointers release their objects
  // while COM is still running.
  ASSERT_TRUE(SUCCEEDED(::CoInitialize(NULL)));
  {
    const std::string base = std::string(MPEG_FIXTURES) + "/mpeg1_352x240";
    std::vector<uint8_t> es = ReadFile(base + ".es"), reference = ReadFile(base + ".bgra");
    ASSERT_FALSE(es.empty());
    SequenceHeader seq = ReadSequenceHeader(es);
    // The comparison loop indexes reference by the screen's size, so the two must hold the same
    // number of bytes.
    ASSERT_EQ(reference.size(), size_t(seq.width) * seq.height * 4);

    CComPtr<IGraphBuilder> graph;
    ASSERT_EQ(S_OK, graph.CoCreateInstance(CLSID_FilterGraph, NULL, CLSCTX_INPROC_SERVER));
    CComPtr<IBaseFilter> renderer;
    ASSERT_EQ(S_OK, renderer.CoCreateInstance(CLSID_VideoRenderer, NULL, CLSCTX_INPROC_SERVER));
    HRESULT hr = S_OK;
    CComPtr<IBaseFilter> source = static_cast<IBaseFilter*>(
        new CMpegTestSource(MpegInputType(seq, false, 333666), SplitIntoPictures(es, 333666, true)));
    CComPtr<IBaseFilter> decoder = static_cast<IBaseFilter*>(new CMpegVideoDecoderFilter(nullptr, &hr));
    graph->AddFilter(source, L"source");
    graph->AddFilter(decoder, L"decoder");
    graph->AddFilter(renderer, L"renderer");
    CComPtr<IPin> out, video, decoded, rendered;
    source->FindPin(L"Out", &out);
    decoder->FindPin(L"In", &video);
    decoder->FindPin(L"Out", &decoded);
    renderer->FindPin(L"In", &rendered);
    // ConnectDirect puts no other filter between the pins, so no converter can change the
    // decoder's colours. Both filters must already be in the graph.
    ASSERT_EQ(S_OK, graph->ConnectDirect(out, video, nullptr));
    ASSERT_EQ(S_OK, graph->ConnectDirect(decoded, rendered, nullptr));
    AM_MEDIA_TYPE connected;
    ASSERT_EQ(S_OK, decoded->ConnectionMediaType(&connected));
    EXPECT_EQ(connected.subtype, MEDIASUBTYPE_RGB32) << "the first type the renderer takes";
    FreeMediaType(connected);

    CComPtr<IVideoWindow> window;
    ASSERT_EQ(S_OK, graph->QueryInterface(IID_IVideoWindow, reinterpret_cast<void**>(&window)));
    // A popup without caption or border has its picture area at the window's corner, and the
    // picture's own size avoids scaling, so screen pixel (x, y) is picture pixel (x, y).
    window->put_WindowStyle(WS_POPUP | WS_CLIPSIBLINGS | WS_CLIPCHILDREN);
    window->SetWindowPosition(0, 0, seq.width, seq.height);
    window->put_Visible(-1);
    CComPtr<IMediaControl> control;
    ASSERT_EQ(S_OK, graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control)));
    // Pause may answer S_FALSE while the change of state is still under way; GetState then waits
    // up to ten seconds for it.
    ASSERT_TRUE(SUCCEEDED(control->Pause()));
    OAFilterState state = State_Stopped;
    control->GetState(10000, &state);
    ASSERT_EQ(state, State_Paused);
    PumpFor(500);  // the paused renderer shows the first picture

    std::vector<uint8_t> screen = ScreenPixels(seq.width, seq.height);
    SaveBitmap(std::string(MPEG_SCREENSHOT), screen, seq.width, seq.height);
    double difference = 0;
    for (size_t i = 0; i < screen.size(); ++i)
      if (i % 4 != 3) difference += std::abs(int(screen[i]) - int(reference[i]));
    // Three bytes of four were summed, so the divisor is 253440 for a 352 x 240 picture.
    difference /= double(screen.size()) * 3 / 4;
    EXPECT_LE(difference, 3.0) << "mean absolute difference of B, G and R";
    control->Stop();
    window->put_Visible(0);
  }
  ::CoUninitialize();
}

}  // namespace
