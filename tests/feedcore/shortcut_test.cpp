// The startup shortcut: created, found and removed in special folders the test chooses, and the
// link read back through the shell.
#include "feedcore/shortcut.h"

#include <gtest/gtest.h>

#include <shlobj.h>

#include "comsupport/comptr.h"

namespace {

// The shortcut's target as the shell reads it from the file.
CString TargetOf(const CString& linkPath) {
  // COM must be running on this thread, so call this only between CoInitialize and CoUninitialize.
  // A failure returns an empty string; since a link that was read always holds the "|", a failure
  // can't pass for one.
  CComPtr<IShellLinkA> link;
  if (FAILED(CoCreateInstance(CLSID_ShellLink, NULL, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                              reinterpret_cast<void**>(&link)))) {
    return CString();
  }
  CComPtr<IPersistFile> file;
  // IPersistFile takes only wide paths, so the ANSI path is converted first.
  WCHAR widePath[MAX_PATH];
  MultiByteToWideChar(CP_ACP, 0, linkPath, -1, widePath, MAX_PATH);
  if (FAILED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file))) ||
      FAILED(file->Load(widePath, STGM_READ))) {
    return CString();
  }
  char target[MAX_PATH] = "";
  link->GetPath(target, MAX_PATH, NULL, 0);
  char arguments[MAX_PATH] = "";
  link->GetArguments(arguments, MAX_PATH);
  return CString(target) + "|" + arguments;
}

class ShortcutTest : public ::testing::TestWithParam<int> {
protected:
  void SetUp() override {
    ASSERT_TRUE(SUCCEEDED(CoInitialize(NULL)));
    // The process id keeps two test runs at the same time from touching each other's shortcut in
    // the shared folder.
    m_name.Format("Tidelark test %lu", GetCurrentProcessId());
  }
  void TearDown() override {
    // Runs after a failed test too, so no shortcut stays behind in a real startup folder. It comes
    // before CoUninitialize, while COM is still up.
    m_shortcut.Delete(m_name, GetParam());
    CoUninitialize();
  }
  CString LinkPath() {
    CString folder;
    m_shortcut.GetFolderPath(GetParam(), folder);
    return folder + m_name + ".lnk";
  }

  CShortcut m_shortcut;
  CString m_name;
};

TEST_P(ShortcutTest, CreatedFoundAndRemoved) {
  CString folder;
  ASSERT_TRUE(m_shortcut.GetFolderPath(GetParam(), folder));
  // LinkPath joins folder and name without a separator, so it relies on this ending backslash.
  EXPECT_EQ(folder.Right(1), "\\");
  EXPECT_FALSE(m_shortcut.Exists(m_name, GetParam()));

  ASSERT_TRUE(m_shortcut.Create("_this", m_name, GetParam(), "Tidelark", NULL, 0));
  EXPECT_TRUE(m_shortcut.Exists(m_name, GetParam()));
  char executable[MAX_PATH];
  GetModuleFileNameA(NULL, executable, MAX_PATH);
  // With no arguments set, the text ends right after the "|". Both sides are lowered because the
  // shell may spell the path in another case.
  EXPECT_EQ(TargetOf(LinkPath()).MakeLower(), (CString(executable) + "|").MakeLower());

  EXPECT_TRUE(m_shortcut.Delete(m_name, GetParam()));
  EXPECT_FALSE(m_shortcut.Exists(m_name, GetParam()));
  EXPECT_FALSE(m_shortcut.Delete(m_name, GetParam()));
}

TEST_P(ShortcutTest, SecondCreateOverwritesTheFirstWithItsArguments) {
  char executable[MAX_PATH];
  GetModuleFileNameA(NULL, executable, MAX_PATH);
  // Keeps the folder with its backslash: "C:\t\x.exe" gives "C:\t\other.exe".
  CString other = CString(executable).Left(CString(executable).ReverseFind('\\') + 1) + "other.exe";
  ASSERT_TRUE(m_shortcut.Create(other, m_name, GetParam(), "first", NULL, 0));
  // Set only after the first Create, so finding "/startup" in the file proves that the second call
  // rewrote it.
  m_shortcut.m_strArguments = "/startup";
  ASSERT_TRUE(m_shortcut.Create("_this", m_name, GetParam(), "second", executable, 0));
  EXPECT_EQ(TargetOf(LinkPath()).MakeLower(), (CString(executable) + "|/startup").MakeLower());
}

INSTANTIATE_TEST_SUITE_P(Folders, ShortcutTest, ::testing::Values(CSIDL_COMMON_STARTUP, CSIDL_TEMPLATES));

TEST(ShortcutFolder, FolderTheShellCannotGiveRefusesEverything) {
  ASSERT_TRUE(SUCCEEDED(CoInitialize(NULL)));
  CShortcut shortcut;
  CString path;
  const int kNoSuchFolder = 0x7f;
  EXPECT_FALSE(shortcut.GetFolderPath(kNoSuchFolder, path));
  EXPECT_FALSE(shortcut.Create("_this", "Tidelark", kNoSuchFolder, "", NULL, 0));
  EXPECT_FALSE(shortcut.Exists("Tidelark", kNoSuchFolder));
  EXPECT_FALSE(shortcut.Delete("Tidelark", kNoSuchFolder));
  CoUninitialize();
}

}  // namespace
