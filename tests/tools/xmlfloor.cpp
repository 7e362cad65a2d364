// The floor under a feed read: MSXML loads the file from memory and the text of every element is
// read once, and nothing else (no feed rules, no article records). bench/feedread.sh sets
// feeddump's time against it. Prints the number of elements.
// usage: xmlfloor <file>
#include <windows.h>
#include <msxml2.h>

#include <cstdio>
#include <vector>

#include "comsupport/combstr.h"
#include "comsupport/comptr.h"
#include "xml/domloader.h"

namespace {

// Every element below the node, depth first; each one's text nodes are read once.
long ReadTexts(IXMLDOMNode* pNode) {
  long nElements = 0;
  CComPtr<IXMLDOMNode> pChild;
  pNode->get_firstChild(&pChild);
  while (pChild) {
    DOMNodeType type = NODE_INVALID;
    pChild->get_nodeType(&type);
    if (type == NODE_ELEMENT) {
      nElements += 1 + ReadTexts(pChild);
    } else if (type == NODE_TEXT || type == NODE_CDATA_SECTION) {
      CComBSTR text;
      pChild->get_text(&text);
    }
    CComPtr<IXMLDOMNode> pNext;
    pChild->get_nextSibling(&pNext);
    pChild = pNext;
  }
  return nElements;
}

bool LoadFromMemory(IXMLDOMDocument* pDocument, const std::vector<BYTE>& bytes) {
  VARIANT source;
  VariantInit(&source);
  source.vt = VT_ARRAY | VT_UI1;
  source.parray = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(bytes.size()));
  if (source.parray == NULL) return false;
  void* pData = NULL;
  if (SUCCEEDED(SafeArrayAccessData(source.parray, &pData))) {
    memcpy(pData, bytes.data(), bytes.size());
    SafeArrayUnaccessData(source.parray);
  }
  VARIANT_BOOL bLoaded = VARIANT_FALSE;
  const HRESULT hr = pDocument->load(source, &bLoaded);
  VariantClear(&source);
  return hr == S_OK && bLoaded == VARIANT_TRUE;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: xmlfloor <file>\n");
    return 2;
  }
  if (FAILED(CoInitialize(NULL))) return 1;
  int nResult = 1;
  {
    std::vector<BYTE> bytes;
    CComPtr<IXMLDOMDocument> pDocument;
    if (SUCCEEDED(ReadLocalFile(argv[1], bytes)) && SUCCEEDED(CreateXmlDocument(&pDocument)) &&
        LoadFromMemory(pDocument, bytes)) {
      printf("%ld elements\n", ReadTexts(pDocument));
      nResult = 0;
    }
  }
  CoUninitialize();
  return nResult;
}
