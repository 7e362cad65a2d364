// The pin and media-type enumerators a filter and a pin hand out. Each holds its filter or pin
// and falls out of step (VFW_E_ENUM_OUT_OF_SYNC) when the pins or the types change; Reset
// brings it back.
#pragma once

#include "dshowbase/dshowdecls.h"

class CBaseFilter;
class CBasePin;

class CEnumPins : public IEnumPins {
public:
  // A clone starts where `from` stands.
  CEnumPins(CBaseFilter* filter, const CEnumPins* from);
  virtual ~CEnumPins();
  CEnumPins(const CEnumPins&) = delete;
  CEnumPins& operator=(const CEnumPins&) = delete;

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;
  STDMETHODIMP Next(ULONG count, IPin** pins, ULONG* fetched) override;
  STDMETHODIMP Skip(ULONG count) override;
  STDMETHODIMP Reset() override;
  STDMETHODIMP Clone(IEnumPins** clone) override;

private:
  bool OutOfSync() const;

  volatile LONG m_cRef = 1;
  CBaseFilter* m_pFilter;  // referenced
  int m_position = 0;
  LONG m_version;
};

class CEnumMediaTypes : public IEnumMediaTypes {
public:
  CEnumMediaTypes(CBasePin* pin, const CEnumMediaTypes* from);
  virtual ~CEnumMediaTypes();
  CEnumMediaTypes(const CEnumMediaTypes&) = delete;
  CEnumMediaTypes& operator=(const CEnumMediaTypes&) = delete;

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;
  STDMETHODIMP Next(ULONG count, AM_MEDIA_TYPE** types, ULONG* fetched) override;
  STDMETHODIMP Skip(ULONG count) override;
  STDMETHODIMP Reset() override;
  STDMETHODIMP Clone(IEnumMediaTypes** clone) override;

private:
  bool OutOfSync() const;

  volatile LONG m_cRef = 1;
  CBasePin* m_pPin;  // referenced
  int m_position = 0;
  LONG m_version;
};
