// CMediaPosition: IMediaPosition with its IDispatch side answered from quartz's type library;
// CPosPassThru: the seeking of a filter that is not a source, passed to the pin upstream.
#pragma once

#include "dshowbase/dshowdecls.h"
#include "dshowbase/unknown.h"

class CMediaPosition : public IMediaPosition, public CUnknown {
public:
  CMediaPosition(LPCTSTR name, LPUNKNOWN outer);
  CMediaPosition(LPCTSTR name, LPUNKNOWN outer, HRESULT* phr);
  ~CMediaPosition() override;

  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  // IDispatch
  STDMETHODIMP GetTypeInfoCount(UINT* count) override;
  STDMETHODIMP GetTypeInfo(UINT index, LCID lcid, ITypeInfo** info) override;
  STDMETHODIMP GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID lcid, DISPID* ids) override;
  STDMETHODIMP Invoke(DISPID member, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result,
                      EXCEPINFO* exception, UINT* argError) override;

private:
  HRESULT LoadTypeInfo();
  ITypeInfo* m_typeInfo = nullptr;  // owned reference, loaded on first use
};

class CPosPassThru : public IMediaSeeking, public CMediaPosition {
public:
  // `pin` is the filter's input pin, whose peer answers the seeking.
  CPosPassThru(LPCTSTR name, LPUNKNOWN outer, HRESULT* phr, IPin* pin);

  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  // IMediaSeeking
  STDMETHODIMP GetCapabilities(DWORD* capabilities) override;
  STDMETHODIMP CheckCapabilities(DWORD* capabilities) override;
  STDMETHODIMP IsFormatSupported(const GUID* format) override;
  STDMETHODIMP QueryPreferredFormat(GUID* format) override;
  STDMETHODIMP GetTimeFormat(GUID* format) override;
  STDMETHODIMP IsUsingTimeFormat(const GUID* format) override;
  STDMETHODIMP SetTimeFormat(const GUID* format) override;
  STDMETHODIMP GetDuration(LONGLONG* duration) override;
  STDMETHODIMP GetStopPosition(LONGLONG* stop) override;
  STDMETHODIMP GetCurrentPosition(LONGLONG* current) override;
  STDMETHODIMP ConvertTimeFormat(LONGLONG* target, const GUID* targetFormat, LONGLONG source,
                                 const GUID* sourceFormat) override;
  STDMETHODIMP SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop, DWORD stopFlags) override;
  STDMETHODIMP GetPositions(LONGLONG* current, LONGLONG* stop) override;
  STDMETHODIMP GetAvailable(LONGLONG* earliest, LONGLONG* latest) override;
  STDMETHODIMP SetRate(double rate) override;
  STDMETHODIMP GetRate(double* rate) override;
  STDMETHODIMP GetPreroll(LONGLONG* preroll) override;

  // IMediaPosition
  STDMETHODIMP get_Duration(REFTIME* length) override;
  STDMETHODIMP put_CurrentPosition(REFTIME time) override;
  STDMETHODIMP get_CurrentPosition(REFTIME* time) override;
  STDMETHODIMP get_StopTime(REFTIME* time) override;
  STDMETHODIMP put_StopTime(REFTIME time) override;
  STDMETHODIMP get_PrerollTime(REFTIME* time) override;
  STDMETHODIMP put_PrerollTime(REFTIME time) override;
  STDMETHODIMP put_Rate(double rate) override;
  STDMETHODIMP get_Rate(double* rate) override;
  STDMETHODIMP CanSeekForward(LONG* canSeek) override;
  STDMETHODIMP CanSeekBackward(LONG* canSeek) override;

protected:
  // For a relay that chooses the upstream pin itself (PeerPin).
  CPosPassThru(LPCTSTR name, LPUNKNOWN outer);
  // The upstream pin that answers: the input pin's peer. E_NOTIMPL when there is none.
  virtual HRESULT PeerPin(IPin** peer);
  // The upstream pin's interfaces; E_NOTIMPL while unconnected or when it has none.
  HRESULT GetPeerSeeking(IMediaSeeking** seeking);
  HRESULT GetPeer(IMediaPosition** position);

private:
  IPin* m_pPin = nullptr;  // not referenced: the pin is part of the filter that holds this object
};
