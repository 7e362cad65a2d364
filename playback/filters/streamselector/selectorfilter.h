// CSelectorFilter: a filter of any number of inputs and one output "Out" that passes one selected
// input through and holds the others back. Inputs grow so that one is always free; each takes a
// name after the file and stream that feed it. Selection goes through IAMStreamSelect; "Out"
// renders itself into the default DirectSound renderer, and its seeking relays to the upstream
// filters. A derived filter decides the input types and transforms the samples.
#pragma once

#include <memory>
#include <vector>

#include "comsupport/comptr.h"
#include "dshowbase/amevent.h"
#include "dshowbase/basefilter.h"
#include "dshowbase/inputpin.h"
#include "dshowbase/mediaposition.h"
#include "dshowbase/memallocator.h"
#include "dshowbase/outputpin.h"

class CSelectorFilter;
class CSelectorInputPin;

// Its references go to the filter, so that it lives as long as the filter does.
class CSelectorAllocator : public CMemAllocator {
public:
  CSelectorAllocator(CSelectorInputPin* pPin, HRESULT* phr);
  STDMETHODIMP_(ULONG) NonDelegatingAddRef() override;
  STDMETHODIMP_(ULONG) NonDelegatingRelease() override;

private:
  CSelectorInputPin* m_pPin;
};

class CSelectorInputPin : public CBaseInputPin {
public:
  CSelectorInputPin(CSelectorFilter* pFilter, HRESULT* phr, LPCWSTR pszName);
  ~CSelectorInputPin() override;

  HRESULT CheckMediaType(const CMediaType* pmt) override;
  HRESULT CheckConnect(IPin* pPin) override;
  HRESULT CompleteConnect(IPin* pReceivePin) override;
  HRESULT Active() override;
  HRESULT Inactive() override;

  STDMETHODIMP QueryAccept(const AM_MEDIA_TYPE* pmt) override;
  STDMETHODIMP ReceiveConnection(IPin* pConnector, const AM_MEDIA_TYPE* pmt) override;
  STDMETHODIMP GetAllocator(IMemAllocator** ppAllocator) override;
  STDMETHODIMP NotifyAllocator(IMemAllocator* pAllocator, BOOL bReadOnly) override;
  STDMETHODIMP BeginFlush() override;
  STDMETHODIMP EndFlush() override;
  STDMETHODIMP EndOfStream() override;
  STDMETHODIMP NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) override;
  STDMETHODIMP Receive(IMediaSample* pSample) override;

  CSelectorFilter* Filter() const { return m_pSelector; }
  CSelectorAllocator& OwnAllocator() { return m_allocator; }
  bool UsesOwnAllocator() const { return m_bUsesOwnAllocator; }
  void OpenGate() { m_gate.Set(); }
  void CloseGate() { m_gate.Reset(); }

private:
  bool IsSelected() const;
  // What a sample of an input that is not selected gets.
  HRESULT UnselectedAnswer() const { return m_bBlockingAllowed ? S_FALSE : E_FAIL; }
  HRESULT CheckStreamEvent() const;
  void TakeNameFromSource();
  HRESULT ReceiveSelected(IMediaSample* pSample);

  CSelectorFilter* m_pSelector;
  CSelectorAllocator m_allocator;
  bool m_bUsesOwnAllocator = false;
  CAMEvent m_gate{TRUE};  // manual reset: open while set
  bool m_bBlockingAllowed = false;
  CCritSec m_csReceive;
  bool m_bQualityChanged = false;
};

// IMediaSeeking and IMediaPosition of "Out": answered by the selected input's upstream pin; the
// setters (the time format too, which the positions are read in) go to the upstream pins of every
// connected input.
class CSelectorSeekingRelay : public CPosPassThru {
public:
  CSelectorSeekingRelay(CSelectorFilter* pFilter, LPUNKNOWN pOwner);

  // What moves the stream goes to every input, so that a newly selected one is where the others
  // are; the rest is asked of the selected input's upstream pin.
  STDMETHODIMP SetTimeFormat(const GUID* pFormat) override;
  STDMETHODIMP SetPositions(LONGLONG* pCurrent, DWORD dwCurrentFlags, LONGLONG* pStop, DWORD dwStopFlags) override;
  STDMETHODIMP SetRate(double dRate) override;
  STDMETHODIMP put_CurrentPosition(REFTIME time) override;
  STDMETHODIMP put_StopTime(REFTIME time) override;
  STDMETHODIMP put_PrerollTime(REFTIME time) override;
  STDMETHODIMP put_Rate(double dRate) override;

protected:
  HRESULT PeerPin(IPin** ppPeer) override;

private:
  template <class I, class Call>
  HRESULT TellAll(Call call);

  CSelectorFilter* m_pFilter;
};

class CSelectorOutputPin : public CBaseOutputPin, public IStreamBuilder {
public:
  CSelectorOutputPin(CSelectorFilter* pFilter, HRESULT* phr);
  ~CSelectorOutputPin() override;

  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  HRESULT CheckConnect(IPin* pPin) override;
  HRESULT CompleteConnect(IPin* pReceivePin) override;
  HRESULT BreakConnect() override;
  HRESULT CheckMediaType(const CMediaType* pmt) override;
  HRESULT GetMediaType(int nPosition, CMediaType* pmt) override;
  HRESULT DecideBufferSize(IMemAllocator* pAllocator, ALLOCATOR_PROPERTIES* pRequest) override;
  STDMETHODIMP QueryAccept(const AM_MEDIA_TYPE* pmt) override;
  STDMETHODIMP Notify(IBaseFilter* pSender, Quality q) override;

  STDMETHODIMP Render(IPin* ppinOut, IGraphBuilder* pGraph) override;
  STDMETHODIMP Backout(IPin* ppinOut, IGraphBuilder* pGraph) override;

  // Whether the connected downstream takes the type: through its type-check interface when it
  // offers one, else by QueryAccept. S_OK while "Out" is unconnected.
  HRESULT DownstreamAccepts(const AM_MEDIA_TYPE* pmt);
  IMemAllocator* Allocator() const { return m_pAllocator; }
  void SetType(const CMediaType& mt) { m_mt = mt; }

private:
  CSelectorFilter* m_pSelector;
  std::unique_ptr<CSelectorSeekingRelay> m_pSeeking;
  CComPtr<IUnknown> m_pDownstreamTypeCheck;
};

class CSelectorFilter : public CBaseFilter, public IAMStreamSelect {
public:
  CSelectorFilter(LPCTSTR pszName, LPUNKNOWN pUnk, HRESULT* phr, REFCLSID clsid);
  ~CSelectorFilter() override;

  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  int GetPinCount() override;
  CBasePin* GetPin(int n) override;

  STDMETHODIMP Count(DWORD* pcStreams) override;
  STDMETHODIMP Info(long lIndex, AM_MEDIA_TYPE** ppmt, DWORD* pdwFlags, LCID* plcid, DWORD* pdwGroup,
                    WCHAR** ppszName, IUnknown** ppObject, IUnknown** ppUnk) override;
  STDMETHODIMP Enable(long lIndex, DWORD dwFlags) override;

  virtual HRESULT IsInputTypeAccepted(const CMediaType* pmt) = 0;
  virtual HRESULT TransformSample(IMediaSample* pIn, IMediaSample* pOut);
  virtual CMediaType BuildOutputType(const CMediaType& mtIn);
  virtual void OnOutputTypeChanged(const CMediaType& mtIn, const CMediaType& mtOut);

  // The selection step: no input passes while the waiting samples are let go and the output is
  // flushed; then pPin (or none) passes.
  void SelectInput(CSelectorInputPin* pPin);
  CSelectorInputPin* SelectedInput();
  CSelectorOutputPin* Output() const { return m_pOutput.get(); }
  std::vector<CSelectorInputPin*> ConnectedInputs();
  std::vector<CSelectorInputPin*> Inputs();

protected:
  // Pauses a running graph and reads its position; Resume seeks back and runs it again.
  struct GraphPause {
    bool bWasRunning = false;
    bool bHavePosition = false;
    LONGLONG position = 0;
  };
  GraphPause PauseGraph();
  void ResumeGraph(const GraphPause& pause);

private:
  friend class CSelectorInputPin;
  friend class CSelectorOutputPin;

  HRESULT OnInputConnected(CSelectorInputPin* pPin);
  void SetSelected(CSelectorInputPin* pPin);  // under the pin lock
  // A sample of the selected input is in flight from the moment it is admitted until its
  // delivery on "Out" has returned; an input that is not selected has none admitted.
  bool BeginInFlight(CSelectorInputPin* pPin);
  void EndInFlight();
  void WaitForInFlightSamples();
  HRESULT Deliver(CSelectorInputPin* pPin, IMediaSample* pSample);
  HRESULT RenegotiateOutput(CSelectorInputPin* pPin, const CMediaType& mtOut);
  HRESULT GetBufferWhileSelected(CSelectorInputPin* pPin, IMediaSample** ppOut, REFERENCE_TIME* pStart,
                                 REFERENCE_TIME* pStop, DWORD dwFlags);

  std::vector<std::unique_ptr<CSelectorInputPin>> m_inputs;
  CCritSec m_csPins;
  CCritSec m_csFilter;  // the filter lock of the base, the pins' lock too
  CCritSec m_csTransform;
  CSelectorInputPin* m_pSelected = nullptr;
  std::unique_ptr<CSelectorOutputPin> m_pOutput;
  bool m_bRebuildType = false;
  LONG m_nInFlight = 0;
  CAMEvent m_noneInFlight{TRUE};  // set while m_nInFlight is 0
  CAMEvent m_deselected{TRUE};    // set while no input is selected
};
