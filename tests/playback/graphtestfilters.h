// Filters for the graph builder's tests: a source whose output pins offer chosen types, and sinks
// made through COM by class ids registered for this process only, which take one major type or
// none, may pass their input on through an output of another type, and log their creation.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "comsupport/comptr.h"
#include "dshowbase/basefilter.h"
#include "dshowbase/inputpin.h"
#include "dshowbase/outputpin.h"

// Types no system filter takes.
const GUID kTestMajorA = {0x5a1b2c3d, 0x1111, 0x4e5f, {0x80, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x01}};
const GUID kTestMajorB = {0x5a1b2c3d, 0x2222, 0x4e5f, {0x80, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x02}};
const GUID kTestMajorC = {0x5a1b2c3d, 0x3333, 0x4e5f, {0x80, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x03}};
const GUID kTestSubtype = {0x5a1b2c3d, 0x4444, 0x4e5f, {0x80, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x04}};

// An output pin offering (major, subtype) pairs; it takes any type that the peer agrees to.
class CTestOutputPin : public CBaseOutputPin {
public:
  CTestOutputPin(CBaseFilter* pFilter, CCritSec* pLock, LPCWSTR pszName, std::vector<GUID> types)
      : CBaseOutputPin(NULL, pFilter, pLock, &m_hr, pszName), m_types(std::move(types)) {}

  HRESULT CheckMediaType(const CMediaType*) override { return S_OK; }
  HRESULT GetMediaType(int position, CMediaType* pmt) override {
    if (position < 0) return E_INVALIDARG;
    if (static_cast<size_t>(position) * 2 + 1 >= m_types.size()) return VFW_S_NO_MORE_ITEMS;
    pmt->SetType(&m_types[position * 2]);
    pmt->SetSubtype(&m_types[position * 2 + 1]);
    pmt->SetFormatType(&FORMAT_None);
    return S_OK;
  }
  HRESULT DecideBufferSize(IMemAllocator* pAllocator, ALLOCATOR_PROPERTIES* pRequest) override {
    pRequest->cBuffers = 1;
    pRequest->cbBuffer = 1024;
    ALLOCATOR_PROPERTIES actual;
    return pAllocator->SetProperties(pRequest, &actual);
  }

private:
  HRESULT m_hr = S_OK;
  std::vector<GUID> m_types;
};

struct TestPinSpec {
  std::wstring name;
  std::vector<GUID> types;
};

// A filter with the given output pins and, for the sinks, one input pin.
class CTestFilter : public CBaseFilter {
public:
  CTestFilter(REFCLSID clsid, const std::vector<TestPinSpec>& outputs)
      : CBaseFilter(NULL, NULL, &m_lock, clsid) {
    for (const TestPinSpec& spec : outputs)
      m_outputs.push_back(std::make_unique<CTestOutputPin>(this, &m_lock, spec.name.c_str(), spec.types));
  }

  int GetPinCount() override { return static_cast<int>(m_outputs.size()) + (m_pInput ? 1 : 0); }
  CBasePin* GetPin(int n) override {
    if (m_pInput && n == 0) return m_pInput.get();
    n -= m_pInput ? 1 : 0;
    return n >= 0 && n < static_cast<int>(m_outputs.size()) ? m_outputs[n].get() : NULL;
  }

  IPin* Output(size_t n) { return m_outputs.at(n).get(); }

protected:
  CCritSec m_lock;
  std::unique_ptr<CBasePin> m_pInput;
  std::vector<std::unique_ptr<CTestOutputPin>> m_outputs;
};

// Made by its class id through COM; what it takes and passes on is its class's setting.
struct TestSinkClass {
  CLSID clsid;
  std::wstring name;
  GUID accepted;  // the major type it takes; GUID_NULL takes none
  GUID passedOn;  // the major type of its output; GUID_NULL for no output
};

class CTestSink : public CTestFilter {
public:
  class CSinkInputPin : public CBaseInputPin {
  public:
    CSinkInputPin(CTestSink* pSink, CCritSec* pLock)
        : CBaseInputPin(NULL, pSink, pLock, &m_hr, L"In"), m_pSink(pSink) {}
    HRESULT CheckMediaType(const CMediaType* pmt) override {
      const GUID& accepted = m_pSink->m_class.accepted;
      return accepted != GUID_NULL && pmt->majortype == accepted ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
    }
    // As a parser would: a stream source lets only a peer that asks for its reader connect.
    HRESULT CompleteConnect(IPin* pReceivePin) override {
      IAsyncReader* pReader = NULL;
      if (SUCCEEDED(pReceivePin->QueryInterface(IID_IAsyncReader, reinterpret_cast<void**>(&pReader))))
        pReader->Release();
      return CBaseInputPin::CompleteConnect(pReceivePin);
    }

  private:
    HRESULT m_hr = S_OK;
    CTestSink* m_pSink;
  };

  explicit CTestSink(const TestSinkClass& sinkClass)
      : CTestFilter(sinkClass.clsid, OutputsOf(sinkClass)), m_class(sinkClass) {
    m_pInput = std::make_unique<CSinkInputPin>(this, &m_lock);
    CreationLog().push_back(sinkClass.name);
  }

  // The names of the sinks made, in order, since the last Clear.
  static std::vector<std::wstring>& CreationLog() {
    static std::vector<std::wstring> log;
    return log;
  }

private:
  static std::vector<TestPinSpec> OutputsOf(const TestSinkClass& sinkClass) {
    if (sinkClass.passedOn == GUID_NULL) return {};
    return {{L"Out", {sinkClass.passedOn, kTestSubtype}}};
  }

  TestSinkClass m_class;
};

// Registers a filter class with COM for this process while it lives.
class CTestClassRegistration : public IClassFactory {
public:
  CTestClassRegistration(REFCLSID clsid, std::function<CBaseFilter*()> make) : m_make(std::move(make)) {
    m_hr = ::CoRegisterClassObject(clsid, this, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &m_dwCookie);
  }
  ~CTestClassRegistration() {
    if (SUCCEEDED(m_hr)) ::CoRevokeClassObject(m_dwCookie);
  }
  CTestClassRegistration(const CTestClassRegistration&) = delete;
  CTestClassRegistration& operator=(const CTestClassRegistration&) = delete;
  HRESULT Result() const { return m_hr; }

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (ppv == NULL) return E_POINTER;
    *ppv = riid == IID_IUnknown || riid == IID_IClassFactory ? static_cast<IClassFactory*>(this) : NULL;
    return *ppv != NULL ? S_OK : E_NOINTERFACE;
  }
  // Lives on the test's stack: COM's references do not own it.
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP CreateInstance(IUnknown* pOuter, REFIID riid, void** ppv) override {
    if (pOuter != NULL) return CLASS_E_NOAGGREGATION;
    CBaseFilter* pFilter = m_make();
    pFilter->NonDelegatingAddRef();
    const HRESULT hr = pFilter->NonDelegatingQueryInterface(riid, ppv);
    pFilter->NonDelegatingRelease();
    return hr;
  }
  STDMETHODIMP LockServer(BOOL) override { return S_OK; }

private:
  std::function<CBaseFilter*()> m_make;
  HRESULT m_hr = E_FAIL;
  DWORD m_dwCookie = 0;
};

class CTestSinkRegistration : public CTestClassRegistration {
public:
  explicit CTestSinkRegistration(const TestSinkClass& sinkClass)
      : CTestClassRegistration(sinkClass.clsid, [sinkClass] { return new CTestSink(sinkClass); }) {}
};

// A file source without outputs that loads every path and keeps the last one.
class CTestFileSource : public CTestFilter, public IFileSourceFilter {
public:
  explicit CTestFileSource(REFCLSID clsid) : CTestFilter(clsid, {}) {}
  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IFileSourceFilter) return GetInterface(static_cast<IFileSourceFilter*>(this), ppv);
    return CTestFilter::NonDelegatingQueryInterface(riid, ppv);
  }
  STDMETHODIMP Load(LPCOLESTR pszFileName, const AM_MEDIA_TYPE*) override {
    LoadedPaths().push_back(pszFileName);
    return S_OK;
  }
  STDMETHODIMP GetCurFile(LPOLESTR*, AM_MEDIA_TYPE*) override { return E_NOTIMPL; }

  static std::vector<std::wstring>& LoadedPaths() {
    static std::vector<std::wstring> paths;
    return paths;
  }
};
