// The asynchronous reader over bytes in memory: IAsyncReader's reads, its queue and flush, and a
// WAVE file pulled by Wine's own parser through to the sound renderer.
#include "dshowbase/asyncreader.h"

#include "comsupport/comptr.h"
#include "tests/support/graphrun.h"
#include "tests/support/memoryasyncsource.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Each value tells where the byte came from: byte i holds i * 7 modulo 256, so byte 10 is 70 and
// byte 40 is 280 - 256 = 24. The pattern repeats after 256 bytes, as 7 and 256 share no factor.
std::vector<BYTE> Counting(size_t size) {
  std::vector<BYTE> bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<BYTE>(i * 7);
  return bytes;
}

// The lowest byte goes first, as RIFF wants it: 44100 is 0xAC44 and is written as 44 AC 00 00.
void Put32(std::vector<BYTE>& out, DWORD value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<BYTE>(value >> (8 * i)));
}
void Put16(std::vector<BYTE>& out, WORD value) {
  out.push_back(static_cast<BYTE>(value));
  out.push_back(static_cast<BYTE>(value >> 8));
}

// A WAVE file of silence: 16-bit stereo at 44.1 kHz.
std::vector<BYTE> SilentWave(DWORD milliseconds) {
  // Four bytes per frame at 44100 frames a second: 300 milliseconds give 176400 * 300 / 1000 =
  // 52920 bytes. The product is formed in 32 bits before the division, so it fits up to 24347
  // milliseconds.
  DWORD data = 44100 * 4 * milliseconds / 1000;
  std::vector<BYTE> out;
  out.insert(out.end(), {'R', 'I', 'F', 'F'});
  // The RIFF size counts what follows this field: 4 bytes for WAVE, 24 for the format chunk with
  // its header, 8 for the data chunk's header, then the samples.
  Put32(out, 36 + data);
  out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  Put32(out, 16);
  Put16(out, WAVE_FORMAT_PCM);
  Put16(out, 2);
  Put32(out, 44100);
  Put32(out, 44100 * 4);
  // Block alignment is two channels of two bytes each, and the byte rate above is this times the
  // sample rate.
  Put16(out, 4);
  Put16(out, 16);
  out.insert(out.end(), {'d', 'a', 't', 'a'});
  Put32(out, data);
  out.resize(out.size() + data, 0);
  return out;
}

class AsyncReaderTest : public ::testing::Test {
protected:
  // COM is set up for each test. The pointers in the tests are locals of the test body, so they
  // are released before TearDown ends COM.
  void SetUp() override { ASSERT_HRESULT_SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)); }
  void TearDown() override { ::CoUninitialize(); }
};

TEST_F(AsyncReaderTest, SyncReadsAndLength) {
  CComPtr<IBaseFilter> filter(new CMemoryReader(Counting(1000), MEDIASUBTYPE_NULL));
  auto* reader = static_cast<CMemoryReader*>(filter.p);
  CComQIPtr<IAsyncReader> pull(static_cast<IPin*>(reader->GetPin(0)));
  ASSERT_TRUE(pull);
  LONGLONG total = 0, available = 0;
  ASSERT_EQ(S_OK, pull->Length(&total, &available));
  EXPECT_EQ(1000, total);
  EXPECT_EQ(1000, available);
  BYTE buffer[16] = {};
  ASSERT_EQ(S_OK, pull->SyncRead(10, 16, buffer));
  EXPECT_EQ(70, buffer[0]);
  // The read started at 10, so the last of the 16 bytes is byte 25 of the content.
  EXPECT_EQ(static_cast<BYTE>(25 * 7), buffer[15]);
  EXPECT_EQ(S_FALSE, pull->SyncRead(990, 16, buffer));  // only 10 bytes are left
  EXPECT_EQ(static_cast<BYTE>(999 * 7), buffer[9]);
  EXPECT_EQ(E_INVALIDARG, pull->SyncRead(-1, 16, buffer));
  EXPECT_EQ(1, reader->GetPinCount());
}

// A stream of which only the first part counts yet (a file still being written, say).
class CPartlyCountedStream : public CMemoryStream {
public:
  CPartlyCountedStream(std::vector<BYTE> bytes, LONGLONG counted) : CMemoryStream(std::move(bytes)), m_counted(counted) {}
  // Total and available are both the counted size, even though the base class holds more bytes
  // than that. A reader that goes by the real buffer would deliver bytes it should not.
  LONGLONG Size(LONGLONG* available) override {
    if (available) *available = m_counted;
    return m_counted;
  }

private:
  LONGLONG m_counted;
};

class CPartlyCountedReader : public CAsyncReader {
public:
  // The base constructor gets the addresses of m_stream and m_hr before either member is
  // constructed, so it may keep the pointers but must not use the stream yet.
  CPartlyCountedReader(std::vector<BYTE> bytes, LONGLONG counted)
      : CAsyncReader("partly counted", nullptr, &m_stream, &m_hr, CLSID_NULL), m_stream(std::move(bytes), counted) {}
  // The members are destroyed before the base class, so the thread has to stop here, while
  // m_stream still exists.
  ~CPartlyCountedReader() override { m_Io.StopThread(); }

private:
  HRESULT m_hr = S_OK;
  CPartlyCountedStream m_stream;
};

TEST_F(AsyncReaderTest, ReadsPastTheEndAreCutToItAndNeverComeFromElsewhere) {
  CComPtr<IBaseFilter> filter(new CPartlyCountedReader(Counting(100), 50));
  CComQIPtr<IAsyncReader> pull(static_cast<IPin*>(static_cast<CAsyncReader*>(filter.p)->GetPin(0)));
  ASSERT_TRUE(pull);
  BYTE buffer[20];
  memset(buffer, 0xEE, sizeof buffer);
  // Bytes 40 to 49 count, so buffer[9] is byte 49. Byte 50 exists in memory but lies outside the
  // counted part, and the filler in buffer[10] shows that it was not delivered.
  EXPECT_EQ(S_FALSE, pull->SyncRead(40, 20, buffer));  // ten bytes of it count
  EXPECT_EQ(static_cast<BYTE>(49 * 7), buffer[9]);
  EXPECT_EQ(0xEE, buffer[10]);
  // This full read leaves the stream at byte 20, inside the counted part, so a read from 200 that
  // skipped the seek would find bytes to deliver.
  ASSERT_EQ(S_OK, pull->SyncRead(10, 10, buffer));
  memset(buffer, 0xEE, sizeof buffer);
  // From past the end: nothing, not the bytes where the last read left the stream.
  EXPECT_EQ(S_FALSE, pull->SyncRead(200, 10, buffer));
  EXPECT_EQ(0xEE, buffer[0]);
  EXPECT_EQ(S_FALSE, pull->SyncRead(60, 10, buffer));
  EXPECT_EQ(0xEE, buffer[0]);
}

// Reads that end at the last byte, start at it, start at the end or past it: synchronous ones,
// and samples asked for through the queue, whose stop time is cut to what they hold.
TEST_F(AsyncReaderTest, ReadsAtAndPastTheEnd) {
  CComPtr<IBaseFilter> filter(new CMemoryReader(Counting(1000), MEDIASUBTYPE_NULL));
  CComQIPtr<IAsyncReader> pull(static_cast<IPin*>(static_cast<CMemoryReader*>(filter.p)->GetPin(0)));
  ASSERT_TRUE(pull);
  // One buffer of 100 bytes. The next GetBuffer waits until the sample is back with the allocator,
  // so each round of the loop has to release it.
  ALLOCATOR_PROPERTIES wanted = {1, 100, 1, 0};
  CComPtr<IMemAllocator> allocator;
  ASSERT_HRESULT_SUCCEEDED(pull->RequestAllocator(nullptr, &wanted, &allocator));
  ASSERT_HRESULT_SUCCEEDED(allocator->Commit());
  struct Case {
    LONGLONG position;
    LONG length;
    HRESULT hr;
    LONG inside;  // bytes of the span inside the content
  } const cases[] = {
      {900, 100, S_OK, 100},  {999, 1, S_OK, 1},     {950, 100, S_FALSE, 50}, {999, 100, S_FALSE, 1},
      {1000, 1, S_FALSE, 0},  {1000, 0, S_OK, 0},    {1001, 10, S_FALSE, 0},  {5000, 100, S_FALSE, 0},
  };
  // A read is S_FALSE when part of its span was cut off. Zero bytes from 1000 lose nothing and
  // give S_OK, while one byte from there gives S_FALSE.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.length << " bytes from " << c.position);
    BYTE buffer[100];
    memset(buffer, 0xEE, sizeof buffer);
    EXPECT_EQ(c.hr, pull->SyncRead(c.position, c.length, buffer));
    if (c.inside > 0) {
      EXPECT_EQ(static_cast<BYTE>((c.position + c.inside - 1) * 7), buffer[c.inside - 1]);
    }
    if (c.inside < static_cast<LONG>(sizeof buffer)) {
      EXPECT_EQ(0xEE, buffer[c.inside]) << "nothing past the end";
    }

    IMediaSample* sample = nullptr;
    ASSERT_HRESULT_SUCCEEDED(allocator->GetBuffer(&sample, nullptr, nullptr, 0));
    // Sample times carry byte positions here, ten million units to a byte, so byte 950 is
    // 9500000000. The LONGLONG position keeps the product in 64 bits.
    REFERENCE_TIME start = c.position * 10000000, stop = (c.position + c.length) * 10000000;
    sample->SetTime(&start, &stop);
    ASSERT_EQ(S_OK, pull->Request(sample, 1));
    IMediaSample* back = nullptr;
    DWORD_PTR user = 0;
    EXPECT_HRESULT_SUCCEEDED(pull->WaitForNext(5000, &back, &user));
    ASSERT_EQ(sample, back);
    EXPECT_EQ(c.inside, back->GetActualDataLength());
    ASSERT_EQ(S_OK, back->GetTime(&start, &stop));
    // The end is cut to 1000 but never falls before the start: 950 + 100 becomes 1000, while a
    // read from 5000 stops at 5000 and so holds nothing.
    EXPECT_EQ(std::max<LONGLONG>(c.position, std::min<LONGLONG>(c.position + c.length, 1000)) * 10000000, stop);
    // This is the same sample with the same single reference, so one Release returns the buffer.
    back->Release();
  }
  allocator->Decommit();
}

TEST_F(AsyncReaderTest, QueuedReadsComeBackAndAFlushTakesThemBack) {
  CComPtr<IBaseFilter> filter(new CMemoryReader(Counting(4096), MEDIASUBTYPE_NULL));
  auto* reader = static_cast<CMemoryReader*>(filter.p);
  CComQIPtr<IAsyncReader> pull(static_cast<IPin*>(reader->GetPin(0)));
  ASSERT_TRUE(pull);
  ALLOCATOR_PROPERTIES wanted = {4, 1024, 1, 0};
  CComPtr<IMemAllocator> allocator;
  ASSERT_HRESULT_SUCCEEDED(pull->RequestAllocator(nullptr, &wanted, &allocator));
  ASSERT_HRESULT_SUCCEEDED(allocator->Commit());

  // Three reads: the last runs past the end and is cut to it, its stop time with it.
  const LONGLONG starts[] = {0, 1024, 3584};
  for (int i = 0; i < 3; ++i) {
    IMediaSample* sample = nullptr;
    ASSERT_HRESULT_SUCCEEDED(allocator->GetBuffer(&sample, nullptr, nullptr, 0));
    // The third span is 3584 to 4608 over 4096 bytes of content, so it comes back with 512 bytes
    // and a stop time of 4096.
    REFERENCE_TIME start = starts[i] * 10000000, stop = (starts[i] + 1024) * 10000000;
    sample->SetTime(&start, &stop);
    ASSERT_EQ(S_OK, pull->Request(sample, i));
  }
  for (int i = 0; i < 3; ++i) {
    IMediaSample* sample = nullptr;
    DWORD_PTR user = 99;
    HRESULT hr = pull->WaitForNext(5000, &sample, &user);
    // The test stops here on a null sample, because the calls below go through the pointer.
    ASSERT_NE(nullptr, sample);
    EXPECT_EQ(static_cast<DWORD_PTR>(i), user);  // one worker: they finish in order
    EXPECT_EQ(S_OK, hr);
    EXPECT_EQ(i == 2 ? 512 : 1024, sample->GetActualDataLength());
    REFERENCE_TIME start = 0, stop = 0;
    sample->GetTime(&start, &stop);
    EXPECT_EQ((i == 2 ? 4096 : starts[i] + 1024) * 10000000, stop);
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    EXPECT_EQ(static_cast<BYTE>(starts[i] * 7), data[0]);
    sample->Release();
  }
  // A made-up pointer that is not null, so that the null found after the flush must have been
  // written by WaitForNext. It is never dereferenced.
  IMediaSample* none = reinterpret_cast<IMediaSample*>(1);
  DWORD_PTR user = 0;
  EXPECT_EQ(VFW_E_TIMEOUT, pull->WaitForNext(10, &none, &user));

  // While flushing, new reads are refused and a waiter is let go.
  ASSERT_EQ(S_OK, pull->BeginFlush());
  IMediaSample* sample = nullptr;
  ASSERT_HRESULT_SUCCEEDED(allocator->GetBuffer(&sample, nullptr, nullptr, 0));
  REFERENCE_TIME start = 0, stop = 1024LL * 10000000;
  sample->SetTime(&start, &stop);
  EXPECT_EQ(VFW_E_WRONG_STATE, pull->Request(sample, 7));
  // The endless timeout is deliberate: if the flush did not let waiters go, this call would never
  // return.
  EXPECT_EQ(VFW_E_WRONG_STATE, pull->WaitForNext(INFINITE, &none, &user));
  EXPECT_EQ(nullptr, none);
  ASSERT_EQ(S_OK, pull->EndFlush());
  // The refused sample stayed with the test and still has its times, so it can be asked for again
  // once the flush is over.
  ASSERT_EQ(S_OK, pull->Request(sample, 8));
  IMediaSample* back = nullptr;
  EXPECT_EQ(S_OK, pull->WaitForNext(5000, &back, &user));
  EXPECT_EQ(sample, back);
  EXPECT_EQ(8u, user);
  sample->Release();

  // A span larger than the sample's own buffer is refused, not read past it.
  ASSERT_HRESULT_SUCCEEDED(allocator->GetBuffer(&sample, nullptr, nullptr, 0));
  // Start is still 0, so the span is 2048 bytes against a buffer of 1024. SyncReadAligned takes
  // its span from the same sample times and refuses it too.
  stop = 2048LL * 10000000;
  sample->SetTime(&start, &stop);
  EXPECT_EQ(E_INVALIDARG, pull->Request(sample, 9));
  EXPECT_EQ(E_INVALIDARG, pull->SyncReadAligned(sample));
  sample->Release();
  allocator->Decommit();
}

TEST_F(AsyncReaderTest, WineParsesAWaveFilePulledFromTheReader) {
  CComPtr<IGraphBuilder> graph;
  ASSERT_HRESULT_SUCCEEDED(graph.CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER));
  auto* reader = new CMemoryReader(SilentWave(300), MEDIASUBTYPE_WAVE);
  ASSERT_HRESULT_SUCCEEDED(graph->AddFilter(reader, L"wave"));
  // The sound renderer is added before Render, which tries the filters already in the graph when
  // it completes the chain.
  ASSERT_HRESULT_SUCCEEDED(graphrun::AddDirectSoundRenderer(graph));
  ASSERT_HRESULT_SUCCEEDED(graph->Render(reader->GetPin(0)));
  CComQIPtr<IMediaControl> control(graph);
  CComQIPtr<IMediaEvent, &IID_IMediaEvent> events(graph);
  ASSERT_TRUE(control && events);
  ASSERT_HRESULT_SUCCEEDED(control->Run());
  long code = 0;
  // Ten seconds are ample for 300 milliseconds of sound. The code is checked as well, since
  // playback can also end with an error event.
  EXPECT_EQ(S_OK, events->WaitForCompletion(10000, &code));
  EXPECT_EQ(EC_COMPLETE, code);
  control->Stop();
}

}  // namespace
