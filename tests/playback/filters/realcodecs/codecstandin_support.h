// The codec libraries' stand-ins beside the test's executable, and two codec folders named in the
// test's own registry view, for the RealAudio and RealVideo decoder tests.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "tests/playback/realmediaengine/rmengine_support.h"
#include "tests/support/tempfolder.h"

// The stand-in's build of that file name beside the test's own executable.
inline std::string StandInLibraryPath(const std::string& file) {
  char path[MAX_PATH];
  const DWORD n = ::GetModuleFileNameA(NULL, path, MAX_PATH);
  std::string folder(path, n);
  return folder.substr(0, folder.find_last_of('\\') + 1) + "standin\\" + file;
}

// Two codec folders, named in this process's registry view only, holding a stand-in under the
// file names a test gives.
struct RealCodecFolders {
  TestClassesRoot root;
  TestTempFolder helix, real;

  void Name() {
    static const char kHelixCodecsKey[] = "Helix\\HelixSDK\\10.0\\Preferences\\DT_Codecs";
    ASSERT_TRUE(root.Ready());
    ASSERT_EQ(ERROR_SUCCESS, ::RegSetValueA(HKEY_CLASSES_ROOT, kHelixCodecsKey, REG_SZ, helix.Path().c_str(),
                                            static_cast<DWORD>(helix.Path().size())));
    ASSERT_TRUE(root.SetPreference("DT_Codecs", real.Path()));
  }
  static void PlaceStandIn(const TestTempFolder& folder, const std::string& name, const std::string& standInFile) {
    ASSERT_TRUE(::CopyFileA(StandInLibraryPath(standInFile).c_str(), folder.PathOf(name).c_str(), FALSE));
  }
};
