/*
 * Builds the table that picks a playback engine by file extension and keeps it in step with the
 * profile. A load recreates the built-in categories, then lets each one replace its extensions and
 * engine with the text stored under its label; a save writes text of the same form back.
 * EngineForPath searches the categories in table order and applies the RTSP settings around that
 * search. Lookups need a load first: with an empty table everything but an RTSP address goes to
 * DirectShow.
 */
#include "playback/settings/mediaformats.h"

#include <shlwapi.h>

#include <cassert>
#include <cstdlib>

#include "classlib/app.h"

namespace {

const char kSection[] = "FileFormats";
const char kRtspHandlerKey[] = "RtspHandler";
const char kRtspFileExtFirstKey[] = "RtspFileExtFirst";
const char kRtspPrefix[] = "rtsp://";

struct BuiltInCategory {
  LPCSTR lpszLabel;
  LPCSTR lpszExtensions;
  bool bAudioOnly;
  LPCSTR lpszRequirementNote;
  MediaEngine engine;
};

// The labels double as profile keys, so they must stay unique, and a renamed one no longer finds
// its stored value. Extensions are written in lower case because HasExtension lowers only its
// argument. If two categories shared an extension, the earlier row would win.
const BuiltInCategory kBuiltInCategories[] = {
    {"Windows Media file", "wmv wmp wm asf", false, "", MediaEngineDirectShow},
    {"Windows Media Audio file", "wma", true, "", MediaEngineDirectShow},
    {"Video file", "avi", false, "", MediaEngineDirectShow},
    {"Audio file", "wav", true, "", MediaEngineDirectShow},
    {"Movie file (MPEG)", "mpg mpeg mpe m1v m2v mpv2 mp2v dat", false, "", MediaEngineDirectShow},
    {"Movie audio file (MPEG)", "mpa mp2 m1a m2a", true, "", MediaEngineDirectShow},
    {"DVD file", "vob ifo", false, "", MediaEngineDirectShow},
    {"DVD Audio file", "ac3 dts", true, "", MediaEngineDirectShow},
    {"MP3 Format Sound", "mp3", true, "", MediaEngineDirectShow},
    {"MIDI file", "mid midi rmi", true, "", MediaEngineDirectShow},
    {"Indeo Video file", "ivf", false, "", MediaEngineDirectShow},
    {"AIFF Format Sound", "aif aifc aiff", true, "", MediaEngineDirectShow},
    {"AU Format Sound", "au snd", true, "", MediaEngineDirectShow},
    {"Ogg Media file", "ogm", false, "", MediaEngineDirectShow},
    {"Ogg Vorbis Audio file", "ogg", true, "", MediaEngineDirectShow},
    {"CD Audio Track", "cda", true, "Windows 2000/XP or better", MediaEngineDirectShow},
    {"FLIC file", "fli flc flic", false, "", MediaEngineDirectShow},
    {"DVD2AVI Project file", "d2v", false, "", MediaEngineDirectShow},
    {"MPEG4 Audio file", "aac", true, "", MediaEngineDirectShow},
    {"Matroska Media file", "mkv", false, "", MediaEngineDirectShow},
    {"Matroska Audio file", "mka", true, "", MediaEngineDirectShow},
    {"Real Media file", "rm ram rmvb rpm rt rp smi smil", false, "RealOne or codec pack", MediaEngineRealMedia},
    {"Real Audio file", "ra", true, "RealOne or codec pack", MediaEngineRealMedia},
    {"Shockwave Flash file", "swf", false, "ShockWave ActiveX control", MediaEngineShockwave},
    {"Quicktime file", "mov qt m4v mp4 jpeg jpg bmp gif pic png tiff tif psd targa tga sgi jp2", false,
     "QuickTime Player or codec pack", MediaEngineQuickTime},
    {"Playlist file", "asx m3u pls wvx wax wmx", false, "", MediaEngineDirectShow},
};
static_assert(ARRAYSIZE(kBuiltInCategories) == 26, "the table has 26 categories");

CWinApp& ProfileOwner() {
  CWinApp* pApp = AfxGetApp();
  assert(pApp != NULL);  // the profile is the application object's
  return *pApp;
}

// Calls fToken with every run of characters between runs of spaces. A space byte is never the
// second byte of a double-byte character, so the split is safe on Shift-JIS text.
template <class Handler>
void ForEachSpaceSeparatedToken(const CString& strText, Handler fToken) {
  int iStart = 0;
  while (iStart < strText.GetLength()) {
    int iEnd = strText.Find(' ', iStart);
    if (iEnd < 0)
      iEnd = strText.GetLength();
    if (iEnd > iStart)
      fToken(strText.Mid(iStart, iEnd - iStart));
    // Steps over one space only; a further space gives an empty run, which the test above drops.
    // At the end of the text this passes the length and ends the loop.
    iStart = iEnd + 1;
  }
}

void AppendExtensions(CStringList& extensions, const CString& strText) {
  ForEachSpaceSeparatedToken(strText, [&extensions](CString strToken) {
    extensions.AddTail(strToken.TrimLeft('.'));
  });
}

}  // namespace

CMediaFormatCategory::CMediaFormatCategory(LPCSTR lpszLabel, LPCSTR lpszExtensions, bool bAudioOnly,
                                           LPCSTR lpszRequirementNote, MediaEngine engine)
    : Label(lpszLabel), RequirementNote(lpszRequirementNote), AudioOnly(bAudioOnly), Engine(engine) {
  AppendExtensions(Extensions, lpszExtensions);
  // Copied before any profile value is applied; SetExtensionsText later changes Extensions alone.
  DefaultExtensions = Extensions;
}

bool CMediaFormatCategory::HasExtension(CString strExtension) const {
  strExtension.TrimLeft('.');
  strExtension.MakeLower();
  return Extensions.Find(strExtension) != NULL;
}

// Replaces the whole extension list, but the engine only if a backslash token is present; with
// several, the last one counts. For example, "avi .divx \1" leaves "avi" and "divx" in the list
// and sets the engine with value 1. Tokens are never empty, so reading their first character is
// valid.
void CMediaFormatCategory::SetExtensionsText(const CString& strValue) {
  Extensions.RemoveAll();
  ForEachSpaceSeparatedToken(strValue, [this](CString strToken) {
    if (strToken[0] == '\\')
      Engine = static_cast<MediaEngine>(std::strtol(strToken.TrimLeft('\\'), NULL, 10));
    else
      Extensions.AddTail(strToken.TrimLeft('.'));
  });
}

CString CMediaFormatCategory::GetExtensionsText(bool bWithEngine) const {
  CString strText;
  for (POSITION pos = Extensions.GetHeadPosition(); pos != NULL;)
    strText += Extensions.GetNext(pos) + ' ';
  strText.TrimRight(' ');
  if (bWithEngine) {
    strText += " \\";
    // One character holds the engine, so this form works only for enum values 0 to 9.
    strText += static_cast<char>('0' + Engine);
  }
  return strText;
}

// The load passes the present text, engine included, as the default. A label without a stored
// value therefore parses its own text again and ends up unchanged.
void CMediaFormatCategory::SyncWithProfile(bool bSave) {
  CWinApp& app = ProfileOwner();
  if (bSave)
    app.WriteProfileString(kSection, Label, GetExtensionsText(true));
  else
    SetExtensionsText(app.GetProfileString(kSection, Label, GetExtensionsText(true)));
}

void CMediaFormats::SyncWithProfile(bool bSave) {
  CWinApp& app = ProfileOwner();
  if (bSave) {
    // Has to come before the writes below, which it would otherwise erase. It also removes values
    // under labels that the table no longer holds.
    app.WriteProfileString(kSection, NULL, NULL);  // the whole section goes
    app.WriteProfileInt(kSection, kRtspHandlerKey, RtspHandler);
    app.WriteProfileInt(kSection, kRtspFileExtFirstKey, RtspFileExtFirst ? 1 : 0);
  } else {
    RemoveAll();
    for (const BuiltInCategory& category : kBuiltInCategories) {
      // A named object, because Add takes a non-const reference and a temporary would not bind to
      // it.
      CMediaFormatCategory builtIn(category.lpszLabel, category.lpszExtensions, category.bAudioOnly,
                                   category.lpszRequirementNote, category.engine);
      Add(builtIn);
    }
    RtspHandler = static_cast<int>(app.GetProfileInt(kSection, kRtspHandlerKey, MediaEngineRealMedia));
    RtspFileExtFirst = app.GetProfileInt(kSection, kRtspFileExtFirstKey, 1) != 0;
  }
  // Runs last in both directions: a save needs the section already cleared, a load needs the
  // built-in categories already in place.
  for (INT_PTR i = 0; i < GetSize(); ++i)
    ElementAt(i).SyncWithProfile(bSave);
}

CString LowerCaseExtension(const CString& strPath) {
  CString strLower(strPath);
  strLower.MakeLower();
  // The function returns a pointer into strLower, at its terminator when there is no extension, so
  // the result is copied before strLower goes away. "C:\Clips\Movie.MKV" gives ".mkv".
  return CString(::PathFindExtensionA(strLower));
}

MediaEngine CMediaFormats::EngineForPath(const CString& strPath) const {
  CString strLower(strPath);
  strLower.Trim();
  strLower.MakeLower();
  const bool bRtsp = strLower.Left(static_cast<int>(sizeof(kRtspPrefix) - 1)) == kRtspPrefix;
  if (bRtsp && !RtspFileExtFirst)
    return static_cast<MediaEngine>(RtspHandler);
  const CString strExtension = LowerCaseExtension(strLower);
  if (!strExtension.IsEmpty()) {
    for (INT_PTR i = 0; i < GetSize(); ++i) {
      if (GetAt(i).HasExtension(strExtension))
        return GetAt(i).Engine;
    }
  }
  if (bRtsp)
    return static_cast<MediaEngine>(RtspHandler);
  return MediaEngineDirectShow;
}
