// CLoadedLibrary: the owner of one loaded library (a codec, an engine, an optional system DLL),
// freed when the owner goes or loads another; never copied, only moved. Its exports are looked up
// by name with the caller's function type.
#pragma once

#include <windows.h>

#include <utility>

class CLoadedLibrary {
public:
  CLoadedLibrary() = default;
  explicit CLoadedLibrary(LPCSTR lpszPath) { Load(lpszPath); }
  ~CLoadedLibrary() { Free(); }
  CLoadedLibrary(const CLoadedLibrary&) = delete;
  CLoadedLibrary& operator=(const CLoadedLibrary&) = delete;
  CLoadedLibrary(CLoadedLibrary&& other) noexcept : m_hModule(other.Detach()) {}
  CLoadedLibrary& operator=(CLoadedLibrary&& other) noexcept {
    if (this != &other) {
      Free();
      m_hModule = other.Detach();
    }
    return *this;
  }

  // Frees the library held before; false when the new one would not load.
  bool Load(LPCSTR lpszPath) {
    Free();
    m_hModule = ::LoadLibraryA(lpszPath);
    return m_hModule != NULL;
  }
  void Free() {
    if (m_hModule != NULL) ::FreeLibrary(Detach());
  }
  HMODULE Detach() { return std::exchange(m_hModule, static_cast<HMODULE>(NULL)); }

  // The export of that name as a TFunction; null when it is missing or nothing is loaded.
  template <class TFunction>
  TFunction Export(LPCSTR lpszName) const {
    FARPROC pfn = m_hModule != NULL ? ::GetProcAddress(m_hModule, lpszName) : NULL;
    return reinterpret_cast<TFunction>(reinterpret_cast<void (*)()>(pfn));
  }
  // The same into *pFunction; false when it is missing.
  template <class TFunction>
  bool Export(LPCSTR lpszName, TFunction* pFunction) const {
    *pFunction = Export<TFunction>(lpszName);
    return *pFunction != nullptr;
  }

  operator HMODULE() const { return m_hModule; }

private:
  HMODULE m_hModule = NULL;
};
