#include "feedcore/opmlimport.h"

#include "comsupport/combstr.h"

namespace {

CString NameOf(IXMLDOMNode* pNode) {
  CComBSTR bstrName;
  if (FAILED(pNode->get_nodeName(&bstrName))) return CString();
  return CString(bstrName.m_str);
}

CString TextOf(IXMLDOMNode* pNode) {
  CComBSTR bstrText;
  if (FAILED(pNode->get_text(&bstrText))) return CString();
  return CString(bstrText.m_str);
}

}  // namespace

BOOL COpmlImport::LoadDocument(BSTR bstrPath) {
  if (!m_pDocument && FAILED(CreateXmlDocument(&m_pDocument))) return FALSE;
  return LoadXmlFile(m_pDocument, CString(bstrPath)) == S_OK;
}

BOOL COpmlImport::Open(BSTR bstrPath) {
  if (!LoadDocument(bstrPath)) return FALSE;
  CComPtr<IXMLDOMElement> pRoot;
  if (FAILED(m_pDocument->get_documentElement(&pRoot)) || !pRoot) return FALSE;
  CString strName = NameOf(pRoot);
  return strName.MakeLower() == "opml";
}

// Attribute names are compared as written: "XMLURL" is not "xmlUrl".
BOOL COpmlImport::ReadOutline(IXMLDOMElement* pOutline, CSiteItemRev2& item) {
  CComPtr<IXMLDOMNamedNodeMap> pAttributes;
  long nCount = 0;
  if (FAILED(pOutline->get_attributes(&pAttributes)) || !pAttributes ||
      FAILED(pAttributes->get_length(&nCount))) {
    return FALSE;
  }
  for (long i = 0; i < nCount; ++i) {
    CComPtr<IXMLDOMNode> pAttribute;
    if (FAILED(pAttributes->get_item(i, &pAttribute)) || !pAttribute) continue;
    CString strName = NameOf(pAttribute);
    if ((strName == "title" || strName == "text") && item.Name.IsEmpty()) {
      item.Name = TextOf(pAttribute);
    } else if (strName == "xmlUrl") {
      item.Url = TextOf(pAttribute);
    }
  }
  return !item.Name.IsEmpty() && !item.Url.IsEmpty();
}

BOOL COpmlImport::Import(LPCSTR lpszPath, CSiteArrayRev2* pTarget) {
  if (!pTarget || !Open(CComBSTR(lpszPath))) return FALSE;
  CComPtr<IXMLDOMNodeList> pOutlines;
  long nCount = 0;
  if (FAILED(m_pDocument->getElementsByTagName(CComBSTR(L"outline"), &pOutlines)) || !pOutlines ||
      FAILED(pOutlines->get_length(&nCount))) {
    return TRUE;
  }
  for (long i = 0; i < nCount; ++i) {
    CComPtr<IXMLDOMNode> pNode;
    if (FAILED(pOutlines->get_item(i, &pNode)) || !pNode) continue;
    CComQIPtr<IXMLDOMElement> pOutline(pNode);
    CSiteItemRev2 item;
    if (!pOutline || !ReadOutline(pOutline, item) || pTarget->ContainsUrl(item.Url)) continue;
    item.Kind = SITE_KIND_RSS;
    item.Path.Format("%s.rssitem", item.Name);
    pTarget->Add(item);
  }
  return TRUE;
}
