// The one XML loader of the program (feeds, OPML, subtitles): an MSXML DOM document set up for
// documents from outside, filled from bytes held in memory, whatever the document's encoding.
#pragma once

#include <windows.h>
#include <msxml2.h>

#include <string>
#include <vector>

#include "net/httpget.h"

// mingw's msxml2.h gives the DOM interfaces no __uuidof; these let CComPtr and CComQIPtr hold them.
__CRT_UUID_DECL(IXMLDOMNode, 0x2933bf80, 0x7b36, 0x11d2, 0xb2, 0x0e, 0x00, 0xc0, 0x4f, 0x98, 0x3e, 0x60)
__CRT_UUID_DECL(IXMLDOMDocument, 0x2933bf81, 0x7b36, 0x11d2, 0xb2, 0x0e, 0x00, 0xc0, 0x4f, 0x98, 0x3e, 0x60)
__CRT_UUID_DECL(IXMLDOMNodeList, 0x2933bf82, 0x7b36, 0x11d2, 0xb2, 0x0e, 0x00, 0xc0, 0x4f, 0x98, 0x3e, 0x60)
__CRT_UUID_DECL(IXMLDOMNamedNodeMap, 0x2933bf83, 0x7b36, 0x11d2, 0xb2, 0x0e, 0x00, 0xc0, 0x4f, 0x98, 0x3e, 0x60)
__CRT_UUID_DECL(IXMLDOMCharacterData, 0x2933bf84, 0x7b36, 0x11d2, 0xb2, 0x0e, 0x00, 0xc0, 0x4f, 0x98, 0x3e, 0x60)
__CRT_UUID_DECL(IXMLDOMAttribute, 0x2933bf85, 0x7b36, 0x11d2, 0xb2, 0x0e, 0x00, 0xc0, 0x4f, 0x98, 0x3e, 0x60)
__CRT_UUID_DECL(IXMLDOMElement, 0x2933bf86, 0x7b36, 0x11d2, 0xb2, 0x0e, 0x00, 0xc0, 0x4f, 0x98, 0x3e, 0x60)
__CRT_UUID_DECL(IXMLDOMDocument2, 0x2933bf95, 0x7b36, 0x11d2, 0xb2, 0x0e, 0x00, 0xc0, 0x4f, 0x98, 0x3e, 0x60)
__CRT_UUID_DECL(IXMLDOMParseError, 0x3efaa426, 0x272f, 0x11d2, 0x83, 0x6f, 0x00, 0x00, 0xf8, 0x7a, 0x77, 0x82)

// The deepest nesting of elements a document may have where MSXML can bound it.
constexpr int kMaxXmlElementDepth = 256;

// A new DOM document (the version-independent MSXML class) that loads synchronously, validates nothing and resolves no external DTD or
// entity. The caller owns the reference. COM must be initialised on the thread.
HRESULT CreateXmlDocument(IXMLDOMDocument** document);

// The whole file, at most HTTP_DOCUMENT_CAP bytes (HTTP_E_TOO_LARGE past it). E_ACCESSDENIED
// for an address that is not a local path or a share.
HRESULT ReadLocalFile(const char* path, std::vector<BYTE>& bytes);

// The charset parameter of a Content-Type value ("text/xml; charset=Shift_JIS" gives "Shift_JIS"),
// unquoted; "" when there is none.
std::string CharsetOfContentType(const std::string& contentType);

// The code page with which the loader decodes an encoding that the DOM may refuse, the name
// compared without regard to case: Shift_JIS in its spellings, EUC-JP, ISO-2022-JP (50220, which
// the loader decodes itself), GB2312 in its spellings and GBK (936), windows-1250 to 1258 and
// ISO-8859-1; 0 for any other name (UTF-8 among them: the DOM reads that itself).
UINT CodePageOfEncoding(const std::string& name);

// Loads the document from bytes in one piece. A BOM or the declaration's encoding decides the
// encoding; fallbackCharset (the HTTP charset, may be NULL or "") counts only when neither gives
// one. S_OK when the document loaded; otherwise a failure (the parse error's code when MSXML
// gave one).
HRESULT LoadXmlBytes(IXMLDOMDocument* document, const BYTE* bytes, size_t size,
                     const char* fallbackCharset);

// What a server sent that did not load as a document (an HTML page, say), kept so that it need
// not be fetched again to be read as a page.
struct XmlUrlReply {
  std::vector<BYTE> body;
  std::string contentType;
};

// GET (CHttpGet, the document cap) and load; a status other than 200 fails with E_FAIL, an
// address that is not http or https with E_ACCESSDENIED. notLoaded (may be NULL) receives a body
// that was read whole but did not load.
HRESULT LoadXmlUrl(IXMLDOMDocument* document, const char* url, const char* agent,
                   XmlUrlReply* notLoaded = NULL);
HRESULT LoadXmlFile(IXMLDOMDocument* document, const char* path);
// Either of the two above, by ClassifyAddress: local paths and shares are read as files, http and
// https fetched, any other scheme refused with E_ACCESSDENIED.
HRESULT LoadXmlDocument(IXMLDOMDocument* document, const char* address, const char* agent,
                        XmlUrlReply* notLoaded = NULL);
