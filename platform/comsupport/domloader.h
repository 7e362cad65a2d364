// The one XML loader of the program (feeds, OPML, subtitles): an MSXML DOM document set up for
// documents from outside, filled from bytes held in memory, whatever the document's encoding.
#pragma once

#include <windows.h>
#include <msxml2.h>

#include <string>
#include <vector>

// mingw's msxml2.h gives the DOM interfaces no __uuidof; these let CComPtr and CComQIPtr hold them.
__CRT_UUID_DECL(IXMLDOMNode, 0x2933bf80, 0x7b36, 0x11d2, 0xb2, 0x0e, 0x00, 0xc0, 0x4f, 0x98, 0x3e, 0x60)
__CRT_UUID_DECL(IXMLDOMDocument, 0x2933bf81, 0x7b36, 0x11d2, 0xb2, 0x0e, 0x00, 0xc0, 0x4f, 0x98, 0x3e, 0x60)
__CRT_UUID_DECL(IXMLDOMNodeList, 0x2933bf82, 0x7b36, 0x11d2, 0xb2, 0x0e, 0x00, 0xc0, 0x4f, 0x98, 0x3e, 0x60)
__CRT_UUID_DECL(IXMLDOMNamedNodeMap, 0x2933bf83, 0x7b36, 0x11d2, 0xb2, 0x0e, 0x00, 0xc0, 0x4f, 0x98, 0x3e, 0x60)
__CRT_UUID_DECL(IXMLDOMAttribute, 0x2933bf85, 0x7b36, 0x11d2, 0xb2, 0x0e, 0x00, 0xc0, 0x4f, 0x98, 0x3e, 0x60)
__CRT_UUID_DECL(IXMLDOMElement, 0x2933bf86, 0x7b36, 0x11d2, 0xb2, 0x0e, 0x00, 0xc0, 0x4f, 0x98, 0x3e, 0x60)
__CRT_UUID_DECL(IXMLDOMDocument2, 0x2933bf95, 0x7b36, 0x11d2, 0xb2, 0x0e, 0x00, 0xc0, 0x4f, 0x98, 0x3e, 0x60)
__CRT_UUID_DECL(IXMLDOMParseError, 0x3efaa426, 0x272f, 0x11d2, 0x83, 0x6f, 0x00, 0x00, 0xf8, 0x7a, 0x77, 0x82)

// How an address is told apart: a scheme is an ASCII letter followed by at least one more letter,
// digit, "+", "-" or ".", then ":" (one letter before ":" is a drive letter, so "C:\x" is a path).
// An address without a scheme is a local path (drive paths, relative paths and UNC paths alike), so
// an address taken from a feed or a page goes to LoadXmlUrl or FetchHttp, never to the others.
enum class XmlAddressKind { LocalPath, HttpUrl, RefusedScheme };
XmlAddressKind ClassifyXmlAddress(const char* address);

// A new DOM document (the version-independent MSXML class) that loads synchronously, validates nothing and resolves no external DTD or
// entity. The caller owns the reference. COM must be initialised on the thread.
HRESULT CreateXmlDocument(IXMLDOMDocument** document);

// What a GET answered. The body is read only when the status is 200.
struct HttpFetchResult {
  DWORD status = 0;
  std::string contentType;  // the Content-Type header as sent, "" when absent
  std::vector<BYTE> body;
};

// GET of an http or https URL through WinInet (agent may be NULL). S_OK when the server answered,
// whatever the status; E_ACCESSDENIED for any other kind of address; a WinInet failure otherwise.
HRESULT FetchHttp(const char* url, const char* agent, HttpFetchResult& result);

// The whole file. E_ACCESSDENIED for an address that is not a local path.
HRESULT ReadLocalFile(const char* path, std::vector<BYTE>& bytes);

// The charset parameter of a Content-Type value ("text/xml; charset=Shift_JIS" gives "Shift_JIS"),
// unquoted; "" when there is none.
std::string CharsetOfContentType(const std::string& contentType);

// The code page with which the loader decodes an encoding that the DOM may refuse, the name
// compared without regard to case: Shift_JIS in its spellings, EUC-JP, windows-1250 to 1258 and
// ISO-8859-1; 0 for any other name (UTF-8 among them: the DOM reads that itself).
UINT CodePageOfEncoding(const std::string& name);

// Loads the document from bytes in one piece. A BOM or the declaration's encoding decides the
// encoding; fallbackCharset (the HTTP charset, may be NULL or "") counts only when neither gives
// one. S_OK when the document loaded; otherwise a failure (the parse error's code when MSXML
// gave one).
HRESULT LoadXmlBytes(IXMLDOMDocument* document, const BYTE* bytes, size_t size,
                     const char* fallbackCharset);

// GET and load; a status other than 200 fails with E_FAIL, refused addresses with E_ACCESSDENIED.
HRESULT LoadXmlUrl(IXMLDOMDocument* document, const char* url, const char* agent);
HRESULT LoadXmlFile(IXMLDOMDocument* document, const char* path);
// Either of the two above, by ClassifyXmlAddress; a scheme other than http and https is refused
// with E_ACCESSDENIED.
HRESULT LoadXmlDocument(IXMLDOMDocument* document, const char* address, const char* agent);
