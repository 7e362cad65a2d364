// CLoadedLibrary: a library stays loaded exactly as long as an owner holds it, and its exports
// are found by name.
#include <windows.h>
#include <gtest/gtest.h>

#include <utility>

#include "classlib/loadedlibrary.h"

namespace {

// A system library that nothing else in the test process loads.
const char kLibrary[] = "cabinet.dll";

// GetModuleHandle does not add to the library's reference count, so asking does not keep it
// loaded.
bool IsLoaded() { return ::GetModuleHandleA(kLibrary) != NULL; }

TEST(LoadedLibrary, FreesWhenItGoesOrLoadsAnother) {
  // The test depends on this: with another reference around, freeing ours would not unload the
  // library.
  ASSERT_FALSE(IsLoaded());
  {
    CLoadedLibrary library(kLibrary);
    EXPECT_TRUE(IsLoaded());
    EXPECT_EQ(::GetModuleHandleA(kLibrary), static_cast<HMODULE>(library));
    // Loading a second library drops the hold on the first, which was its last reference.
    EXPECT_TRUE(library.Load("kernel32.dll"));
    EXPECT_FALSE(IsLoaded());
    EXPECT_TRUE(library.Load(kLibrary));
  }
  EXPECT_FALSE(IsLoaded());
}

TEST(LoadedLibrary, MovesItsHoldAndFreesOnce) {
  CLoadedLibrary first(kLibrary);
  CLoadedLibrary second(std::move(first));
  EXPECT_EQ(NULL, static_cast<HMODULE>(first));
  EXPECT_TRUE(IsLoaded());
  CLoadedLibrary third;
  third = std::move(second);
  EXPECT_TRUE(IsLoaded());
  third.Free();
  EXPECT_FALSE(IsLoaded());
  // The object is empty by now, so a repeated Free must do nothing.
  third.Free();
}

TEST(LoadedLibrary, FindsExportsByNameAndAnswersNullForTheMissing) {
  using PFNGETTICKCOUNT = DWORD(WINAPI*)();
  CLoadedLibrary kernel("kernel32.dll");
  const PFNGETTICKCOUNT pfn = kernel.Export<PFNGETTICKCOUNT>("GetTickCount");
  ASSERT_NE(nullptr, pfn);
  EXPECT_EQ(reinterpret_cast<void*>(pfn),
            reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleA("kernel32.dll"), "GetTickCount")));
  // Starts out non-null, so the null found afterwards shows that a failed Export overwrites the
  // caller's pointer.
  PFNGETTICKCOUNT pfnMissing = pfn;
  EXPECT_FALSE(kernel.Export("NoSuchExportAnywhere", &pfnMissing));
  EXPECT_EQ(nullptr, pfnMissing);

  CLoadedLibrary none;
  // An owner that holds no library answers null as well.
  EXPECT_EQ(nullptr, none.Export<PFNGETTICKCOUNT>("GetTickCount"));
  EXPECT_FALSE(none.Load("no-such-library-anywhere.dll"));
  EXPECT_EQ(NULL, static_cast<HMODULE>(none));
}

}  // namespace
