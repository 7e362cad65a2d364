// The graph builder's filter records: the name under which a filter joins the graph, its 64-bit
// merit, its class id and the media types it takes; the rows of the internal filter table and the
// records of filters registered with DirectShow, and how each record creates its filter.
#pragma once

#include "classlib/collections.h"
#include "classlib/strings.h"
#include "comsupport/comptr.h"
#include "dshowbase/dshowdecls.h"
#include "playback/filters/catalogue.h"
#include "playback/settings/playersettings.h"

// The (major type, subtype) pairs of a pin, stored as consecutive entries.
typedef CArray<GUID, const GUID&> CPinTypeArray;

enum class TypeMatch { None, Matches, Exact };

class CGraphFilter {
public:
  CGraphFilter(const CStringW& strName, UINT64 merit);
  virtual ~CGraphFilter() = default;
  CGraphFilter(const CGraphFilter&) = delete;
  CGraphFilter& operator=(const CGraphFilter&) = delete;

  // A new filter with one reference for the caller, and an object kept beside it (or null).
  virtual HRESULT Create(IBaseFilter** ppBF, IUnknown** ppKept) = 0;

  CStringW GetName() const { return m_strName; }
  CLSID GetCLSID() const { return m_clsid; }
  UINT64 GetMerit() const { return m_merit; }
  const CList<GUID, const GUID&>& GetTypes() const { return m_types; }
  bool IsCandidate() const { return m_merit >= MERIT64_CANDIDATE; }

  // GUID_NULL in a record pair or a pin pair stands for any type; an exact match names both
  // types on both sides.
  TypeMatch MatchPinTypes(const CPinTypeArray& pinTypes) const;

protected:
  CStringW m_strName;
  UINT64 m_merit;
  CLSID m_clsid = GUID_NULL;
  CList<GUID, const GUID&> m_types{10};  // major type, subtype, major type, ...
};

// A row of the internal filter table: the program's own filters (those of the catalogue with a
// construct function) are constructed directly, other class ids through COM.
class CGraphCustomFilter : public CGraphFilter {
public:
  CGraphCustomFilter(const CLSID& clsid, const CList<GUID, const GUID&>& types, const CStringW& strName,
                     UINT64 merit);

  HRESULT Create(IBaseFilter** ppBF, IUnknown** ppKept) override;
};

// The audio switcher's record: the filter it creates hands out its settings interface as the kept
// object, set up from the player settings.
class CGraphAudioSwitcherFilter : public CGraphCustomFilter {
public:
  CGraphAudioSwitcherFilter(const CLSID& clsid, const CList<GUID, const GUID&>& types, const CStringW& strName,
                            UINT64 merit, const CPlayerSettings& settings);

  HRESULT Create(IBaseFilter** ppBF, IUnknown** ppKept) override;

private:
  const CPlayerSettings& m_settings;
};

// A filter registered with DirectShow, read from its moniker or from the registry by class id.
class CGraphRegFilter : public CGraphFilter {
public:
  // A merit other than MERIT64_CANDIDATE replaces the registered one.
  CGraphRegFilter(IMoniker* pMoniker, UINT64 merit);
  CGraphRegFilter(const CLSID& clsid, UINT64 merit);

  HRESULT Create(IBaseFilter** ppBF, IUnknown** ppKept) override;

  IMoniker* GetMoniker() const { return m_pMoniker; }
  CStringW GetDisplayName() const { return m_strDisplayName; }

  // The registry's filter description: the merit and the types of the input pins. Read through the
  // filter mapper's parser, else as the version-2 layout (ReadFilterDataBlob).
  void ReadFilterData(const BYTE* pData, ULONG cb);
  // The version-2 layout read by hand; false when the blob ended before its description did.
  bool ReadFilterDataBlob(const BYTE* pData, ULONG cb);

private:
  bool ParseFilterDataWithMapper(const BYTE* pData, ULONG cb);
  void ReadMonikerProperties();
  void ReadRegistryProperties();

  CStringW m_strDisplayName;
  CComPtr<IMoniker> m_pMoniker;
};
