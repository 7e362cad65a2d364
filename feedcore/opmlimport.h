// Import of an OPML subscription file: every feed it lists becomes a feed entry at the top level
// of a site list.
#pragma once

#include <windows.h>
#include <msxml2.h>

#include "comsupport/comptr.h"
#include "xml/domloader.h"
#include "feedcore/siteitem.h"

// One import per object, on a thread with COM initialised.
class COpmlImport {
public:
  COpmlImport() = default;
  virtual ~COpmlImport() = default;
  COpmlImport(const COpmlImport&) = delete;
  COpmlImport& operator=(const COpmlImport&) = delete;

  // FALSE without a target or for a file that is not OPML; TRUE otherwise, also when nothing new
  // was found. Folder outlines are not kept: their feeds land at the top level.
  BOOL Import(LPCSTR lpszPath, CSiteArrayRev2* pTarget);
  BOOL Open(BSTR bstrPath);
  BOOL LoadDocument(BSTR bstrPath);
  // TRUE when the outline has a name (its first "title" or "text") and an "xmlUrl".
  BOOL ReadOutline(IXMLDOMElement* pOutline, CSiteItemRev2& item);

private:
  CComPtr<IXMLDOMDocument> m_pDocument;
};
