// CMemAllocator and CMediaSample: buffers out and back, waiting and decommitting, and the
// sample's properties.
#include "dshowbase/memallocator.h"

#include "comsupport/comptr.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

// Takes allocators through their cycle of setting properties, committing, lending samples and
// decommitting. MakeAllocator returns one with its properties set but not committed, so a test
// must call Commit before GetBuffer can succeed. Releasing a sample's last reference puts it back
// in the pool, which can wake a waiting GetBuffer or finish a pending decommit. Samples are held
// as raw pointers, so each test releases them by hand.
CComPtr<IMemAllocator> MakeAllocator(long count, long size, long align = 1, long prefix = 0,
                                     ALLOCATOR_PROPERTIES* granted = nullptr) {
  HRESULT hr = S_OK;
  CComPtr<IMemAllocator> allocator(new CMemAllocator("test allocator", nullptr, &hr));
  ALLOCATOR_PROPERTIES wanted = {count, size, align, prefix}, actual = {};
  EXPECT_EQ(S_OK, allocator->SetProperties(&wanted, &actual));
  if (granted) *granted = actual;
  return allocator;
}

TEST(CMemAllocator, RoundsBuffersToTheAlignmentAndRefusesBadOnes) {
  ALLOCATOR_PROPERTIES granted = {};
  CComPtr<IMemAllocator> allocator = MakeAllocator(2, 100, 16, 4, &granted);
  EXPECT_EQ(2, granted.cBuffers);
  EXPECT_EQ(108, granted.cbBuffer);  // 100 + 4 rounded up to 112, less the prefix
  ASSERT_EQ(S_OK, allocator->Commit());
  IMediaSample* sample = nullptr;
  ASSERT_EQ(S_OK, allocator->GetBuffer(&sample, nullptr, nullptr, 0));
  BYTE* data = nullptr;
  sample->GetPointer(&data);
  // The alignment applies to the start of the 4-byte prefix, not to the data pointer, hence the
  // subtraction.
  EXPECT_EQ(0u, (reinterpret_cast<ULONG_PTR>(data) - 4) % 16);
  EXPECT_EQ(108, sample->GetSize());
  ALLOCATOR_PROPERTIES wanted = {2, 100, 16, 0}, actual = {};
  EXPECT_EQ(VFW_E_ALREADY_COMMITTED, allocator->SetProperties(&wanted, &actual));
  sample->Release();

  HRESULT hr = S_OK;
  CComPtr<IMemAllocator> other(new CMemAllocator("other", nullptr, &hr));
  // An alignment of 3 is not a power of two. The huge request multiplies to 2^32 bytes, which a
  // 32-bit size would wrap to 0.
  ALLOCATOR_PROPERTIES badAlign = {1, 10, 3, 0}, huge = {0x10000, 0x10000, 1, 0};
  EXPECT_EQ(VFW_E_BADALIGN, other->SetProperties(&badAlign, &actual));
  EXPECT_EQ(E_OUTOFMEMORY, other->SetProperties(&huge, &actual));
  // Neither refused call left properties behind, so Commit still finds no size.
  EXPECT_EQ(VFW_E_SIZENOTSET, other->Commit());
}

TEST(CMemAllocator, SamplesGoOutAndComeBack) {
  CComPtr<IMemAllocator> allocator = MakeAllocator(2, 64);
  IMediaSample* none = nullptr;
  EXPECT_EQ(VFW_E_NOT_COMMITTED, allocator->GetBuffer(&none, nullptr, nullptr, 0));
  ASSERT_EQ(S_OK, allocator->Commit());
  IMediaSample *first = nullptr, *second = nullptr;
  ASSERT_EQ(S_OK, allocator->GetBuffer(&first, nullptr, nullptr, 0));
  ASSERT_EQ(S_OK, allocator->GetBuffer(&second, nullptr, nullptr, 0));
  EXPECT_NE(first, second);
  // Both samples are out on this very thread, so without AM_GBF_NOWAIT the call would block
  // forever.
  EXPECT_EQ(VFW_E_TIMEOUT, allocator->GetBuffer(&none, nullptr, nullptr, AM_GBF_NOWAIT));

  // A waiter gets the next sample handed back.
  IMediaSample* waited = nullptr;
  std::thread waiter([&] { allocator->GetBuffer(&waited, nullptr, nullptr, 0); });
  ::Sleep(20);
  // The sleep gives the waiter time to block, but the result does not hang on it: a late waiter
  // finds this same sample free.
  first->Release();
  waiter.join();
  EXPECT_EQ(first, waited);

  // Decommitted with samples out: new requests are refused, a waiter is let go, and the
  // memory goes when the last sample is back.
  std::thread refused([&] { EXPECT_EQ(VFW_E_NOT_COMMITTED, allocator->GetBuffer(&none, nullptr, nullptr, 0)); });
  ::Sleep(20);
  // A thread already waiting is let go with the same code that a late one gets on arrival, so
  // either timing satisfies the check in the thread.
  ASSERT_EQ(S_OK, allocator->Decommit());
  refused.join();
  ALLOCATOR_PROPERTIES wanted = {1, 32, 1, 0}, actual = {};
  EXPECT_EQ(VFW_E_BUFFERS_OUTSTANDING, allocator->SetProperties(&wanted, &actual));
  // waited is the same object as first, so these two releases return everything that is out, and
  // SetProperties is then accepted.
  waited->Release();
  second->Release();
  EXPECT_EQ(S_OK, allocator->SetProperties(&wanted, &actual));
  ASSERT_EQ(S_OK, allocator->Commit());
  ASSERT_EQ(S_OK, allocator->GetBuffer(&first, nullptr, nullptr, 0));
  EXPECT_EQ(32, first->GetSize());
  first->Release();
  allocator->Decommit();
}

// The pool has one buffer, so the second GetBuffer has to lend the same sample again and would
// expose any property left from its first use.
TEST(CMediaSample, PropertiesAndTheirResetOnReturn) {
  CComPtr<IMemAllocator> allocator = MakeAllocator(1, 16);
  ASSERT_EQ(S_OK, allocator->Commit());
  IMediaSample* sample = nullptr;
  ASSERT_EQ(S_OK, allocator->GetBuffer(&sample, nullptr, nullptr, 0));
  REFERENCE_TIME start = 0, stop = 0;
  EXPECT_EQ(VFW_E_SAMPLE_TIME_NOT_SET, sample->GetTime(&start, &stop));
  start = 100;
  ASSERT_EQ(S_OK, sample->SetTime(&start, nullptr));
  EXPECT_EQ(VFW_S_NO_STOP_TIME, sample->GetTime(&start, &stop));
  // With no stop time set, the answer is start plus one: 100 gives 101, under a success code that
  // is not S_OK.
  EXPECT_EQ(101, stop);
  stop = 200;
  sample->SetTime(&start, &stop);
  EXPECT_EQ(S_OK, sample->GetTime(&start, &stop));
  EXPECT_EQ(VFW_E_BUFFER_OVERFLOW, sample->SetActualDataLength(17));
  EXPECT_EQ(S_OK, sample->SetActualDataLength(16));
  sample->SetSyncPoint(TRUE);
  sample->SetDiscontinuity(TRUE);
  AM_MEDIA_TYPE type = {};
  type.majortype = MEDIATYPE_Audio;
  ASSERT_EQ(S_OK, sample->SetMediaType(&type));

  CComQIPtr<IMediaSample2> sample2(sample);
  ASSERT_TRUE(sample2);
  AM_SAMPLE2_PROPERTIES props = {};
  ASSERT_EQ(S_OK, sample2->GetProperties(sizeof props, reinterpret_cast<BYTE*>(&props)));
  // The flags gather what the separate setters did: sync point, discontinuity, media type, and a
  // time with both start and stop.
  EXPECT_EQ(DWORD(AM_SAMPLE_SPLICEPOINT | AM_SAMPLE_DATADISCONTINUITY | AM_SAMPLE_TYPECHANGED |
                  AM_SAMPLE_TIMEVALID | AM_SAMPLE_STOPVALID),
            props.dwSampleFlags);
  EXPECT_EQ(16, props.lActual);
  ASSERT_NE(nullptr, props.pMediaType);
  EXPECT_EQ(MEDIATYPE_Audio, props.pMediaType->majortype);
  props.lActual = 99;  // more than the buffer holds
  EXPECT_EQ(VFW_E_BUFFER_OVERFLOW, sample2->SetProperties(sizeof props, reinterpret_cast<BYTE*>(&props)));
  // This extra reference must go first: while it lives, the release below does not return the
  // sample, and the next GetBuffer would wait forever on the one-buffer pool.
  sample2.Release();
  sample->Release();

  ASSERT_EQ(S_OK, allocator->GetBuffer(&sample, nullptr, nullptr, 0));
  EXPECT_EQ(S_FALSE, sample->IsSyncPoint());
  EXPECT_EQ(S_FALSE, sample->IsDiscontinuity());
  EXPECT_EQ(VFW_E_SAMPLE_TIME_NOT_SET, sample->GetTime(&start, &stop));
  // Starts as a non-null dummy, so the null check proves that the call clears the pointer even
  // when there is no type to give.
  AM_MEDIA_TYPE* changed = reinterpret_cast<AM_MEDIA_TYPE*>(1);
  EXPECT_EQ(S_FALSE, sample->GetMediaType(&changed));
  EXPECT_EQ(nullptr, changed);
  sample->Release();
  allocator->Decommit();
}

}  // namespace
