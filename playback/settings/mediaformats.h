// The media-format table: which engine plays a file or an address, from 26 built-in categories of
// extensions that the profile section "FileFormats" can override per label, and the "rtsp://" rules.
#pragma once

#include "classlib/collections.h"
#include "classlib/strings.h"
#include "playback/enginegraph/graphengine.h"

class CMediaFormatCategory {
public:
  CMediaFormatCategory() = default;
  // The extension text is split at runs of spaces; each token loses its leading dots.
  CMediaFormatCategory(LPCSTR lpszLabel, LPCSTR lpszExtensions, bool bAudioOnly, LPCSTR lpszRequirementNote,
                       MediaEngine engine);
  virtual ~CMediaFormatCategory() = default;
  CMediaFormatCategory(const CMediaFormatCategory&) = default;
  CMediaFormatCategory& operator=(const CMediaFormatCategory&) = default;

  // ext without its leading dots and lower-cased, compared exactly with the active extensions.
  bool HasExtension(CString strExtension) const;
  // A profile value: extensions, and a token "\<digits>" that sets the engine.
  void SetExtensionsText(const CString& strValue);
  // The active extensions joined by spaces, and with bWithEngine " \<engine digit>".
  CString GetExtensionsText(bool bWithEngine) const;
  // The value keyed by the label in "FileFormats"; a load keeps the present value as the default.
  void SyncWithProfile(bool bSave);

  CString Label;
  CString RequirementNote;
  CStringList Extensions{10};
  CStringList DefaultExtensions{10};
  bool AudioOnly = false;
  MediaEngine Engine = MediaEngineDirectShow;
};

class CMediaFormats : public CArray<CMediaFormatCategory, CMediaFormatCategory&> {
public:
  // Empty until a load.
  CMediaFormats() = default;

  // false: the built-in categories, overridden from the profile; true: the table to the profile.
  void SyncWithProfile(bool bSave);
  // For a path or an address; MediaEngineDirectShow when no rule matches.
  MediaEngine EngineForPath(const CString& strPath) const;

  int RtspHandler = MediaEngineRealMedia;
  bool RtspFileExtFirst = true;  // the extension table comes before the "rtsp://" rule
};

// The path's extension as the engine choice reads it: lower case, from the last "." of the last
// path component, with the "."; empty when there is none.
CString LowerCaseExtension(const CString& strPath);
