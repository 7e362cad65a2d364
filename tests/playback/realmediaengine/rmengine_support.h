// For the RealMedia tests: a registry view of this process's own in place of HKEY_CLASSES_ROOT,
// where the tests say where the engine is, and the engine's stand-in library held open so that
// its record can be read.
#pragma once

#include <windows.h>

#include <string>

#include "playback/realmediaengine/rmainterfaces.h"
#include "standins/rmenginestandin.h"

// HKEY_CLASSES_ROOT of this process is a fresh key under HKEY_CURRENT_USER while the view lives.
class TestClassesRoot {
public:
  TestClassesRoot() {
    m_path = "Software\\Tidelark tests\\realmedia-" + std::to_string(::GetCurrentProcessId());
    ::RegDeleteTreeA(HKEY_CURRENT_USER, m_path.c_str());
    ::RegCreateKeyExA(HKEY_CURRENT_USER, m_path.c_str(), 0, NULL, 0, KEY_ALL_ACCESS, NULL, &m_hRoot, NULL);
    m_bOverridden = m_hRoot && ::RegOverridePredefKey(HKEY_CLASSES_ROOT, m_hRoot) == ERROR_SUCCESS;
  }
  ~TestClassesRoot() {
    ::RegOverridePredefKey(HKEY_CLASSES_ROOT, NULL);
    if (m_hRoot) ::RegCloseKey(m_hRoot);
    ::RegDeleteTreeA(HKEY_CURRENT_USER, m_path.c_str());
  }
  TestClassesRoot(const TestClassesRoot&) = delete;
  TestClassesRoot& operator=(const TestClassesRoot&) = delete;

  bool Ready() const { return m_bOverridden; }

  // The default value of a key under "Software\RealNetworks\Preferences".
  bool SetPreference(const std::string& name, const std::string& value) {
    const std::string key = "Software\\RealNetworks\\Preferences\\" + name;
    return ::RegSetValueA(m_hRoot, key.c_str(), REG_SZ, value.c_str(), static_cast<DWORD>(value.size())) ==
           ERROR_SUCCESS;
  }
  // A preference key with a named value only.
  bool AddPreferenceWithoutDefault(const std::string& name) {
    const std::string key = "Software\\RealNetworks\\Preferences\\" + name;
    HKEY hKey = NULL;
    if (::RegCreateKeyExA(m_hRoot, key.c_str(), 0, NULL, 0, KEY_ALL_ACCESS, NULL, &hKey, NULL) != ERROR_SUCCESS)
      return false;
    const LONG result = ::RegSetValueExA(hKey, "Level", 0, REG_SZ, reinterpret_cast<const BYTE*>("50"), 3);
    ::RegCloseKey(hKey);
    return result == ERROR_SUCCESS;
  }
  // The engine's folder.
  bool SetEngineFolder(const std::string& folder) { return SetPreference("DT_Common", folder); }

private:
  std::string m_path;
  HKEY m_hRoot = NULL;
  bool m_bOverridden = false;
};

// The folder of the stand-in engine, with its closing backslash, as the engine's installer writes it.
inline std::string StandInEngineFolder() {
  char path[MAX_PATH];
  const DWORD n = ::GetModuleFileNameA(NULL, path, MAX_PATH);
  std::string folder(path, n);
  return folder.substr(0, folder.find_last_of('\\') + 1) + "rmengine\\";
}

// The stand-in library, loaded for the test's own look at its record; the graph loads and frees it
// on its own.
class StandInEngine {
public:
  StandInEngine() {
    m_hModule = ::LoadLibraryA((StandInEngineFolder() + "pnen3260.dll").c_str());
    if (!m_hModule) return;
    m_fpRecord = Export<FPSTANDINRECORD>("StandInRecord");
    m_fpClear = Export<FPSTANDINCLEAR>("StandInClear");
    m_fpRaiseError = Export<FPSTANDINRAISEERROR>("StandInRaiseError");
    m_fpBuffering = Export<FPSTANDINBUFFERING>("StandInBuffering");
    m_fpStatistics = Export<FPSTANDINSTATISTICS>("StandInStatistics");
    m_fpContext = Export<FPSTANDINCLIENTCONTEXT>("StandInClientContext");
    m_fpCreateEngine = Export<FPRMCREATEENGINE>("CreateEngine");
    if (m_fpClear) m_fpClear();
  }
  ~StandInEngine() {
    if (m_hModule) ::FreeLibrary(m_hModule);
  }
  StandInEngine(const StandInEngine&) = delete;
  StandInEngine& operator=(const StandInEngine&) = delete;

  bool Loaded() const {
    return m_fpRecord && m_fpClear && m_fpRaiseError && m_fpBuffering && m_fpStatistics && m_fpContext &&
           m_fpCreateEngine;
  }
  RMStandInRecord& Record() const { return *m_fpRecord(); }
  void RaiseError(UCHAR severity, ULONG code) const { m_fpRaiseError(severity, code); }
  void Buffering(USHORT percent) const { m_fpBuffering(percent); }
  void Statistics() const { m_fpStatistics(); }
  IUnknown* ClientContext() const { return m_fpContext(); }
  FPRMCREATEENGINE CreateEngine() const { return m_fpCreateEngine; }

private:
  template <class Function>
  Function Export(const char* pszName) const {
    return reinterpret_cast<Function>(reinterpret_cast<void*>(::GetProcAddress(m_hModule, pszName)));
  }

  HMODULE m_hModule = NULL;
  FPSTANDINRECORD m_fpRecord = NULL;
  FPSTANDINCLEAR m_fpClear = NULL;
  FPSTANDINRAISEERROR m_fpRaiseError = NULL;
  FPSTANDINBUFFERING m_fpBuffering = NULL;
  FPSTANDINSTATISTICS m_fpStatistics = NULL;
  FPSTANDINCLIENTCONTEXT m_fpContext = NULL;
  FPRMCREATEENGINE m_fpCreateEngine = NULL;
};
