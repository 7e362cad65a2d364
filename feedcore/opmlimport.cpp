#include "feedcore/opmlimport.h"

#include "comsupport/combstr.h"
#include "feedcore/xmlnode.h"
#include "net/address.h"

BOOL COpmlImport::LoadDocument(BSTR bstrPath) {
  if (!m_pDocument && FAILED(CreateXmlDocument(&m_pDocument))) return FALSE;
  return LoadXmlFile(m_pDocument, CString(bstrPath)) == S_OK;
}

BOOL COpmlImport::Open(BSTR bstrPath) {
  if (!LoadDocument(bstrPath)) return FALSE;
  CComPtr<IXMLDOMElement> pRoot;
  if (FAILED(m_pDocument->get_documentElement(&pRoot)) || !pRoot) return FALSE;
  CString strName = XmlNodeName(pRoot);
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
    CString strName = XmlNodeName(pAttribute);
    if ((strName == "title" || strName == "text") && item.Name.IsEmpty()) {
      item.Name = XmlNodeText(pAttribute);
    } else if (strName == "xmlUrl") {
      item.Url = XmlNodeText(pAttribute);
    }
  }
  return !item.Name.IsEmpty() && !item.Url.IsEmpty();
}

// The outlines are gathered first and added in one pass, so that the import stays linear in
// the outlines and the target's size.
BOOL COpmlImport::Import(LPCSTR lpszPath, CSiteArrayRev2* pTarget) {
  if (!pTarget || !Open(CComBSTR(lpszPath))) return FALSE;
  CComPtr<IXMLDOMNodeList> pOutlines;
  long nCount = 0;
  if (FAILED(m_pDocument->getElementsByTagName(CComBSTR(L"outline"), &pOutlines)) || !pOutlines ||
      FAILED(pOutlines->get_length(&nCount))) {
    return TRUE;
  }
  CSiteArrayRev2 found(pTarget->GetBaseDir());
  for (long i = 0; i < nCount; ++i) {
    CComPtr<IXMLDOMNode> pNode;
    if (FAILED(pOutlines->get_item(i, &pNode)) || !pNode) continue;
    CComQIPtr<IXMLDOMElement> pOutline(pNode);
    CSiteItemRev2 item;
    // The feed is read by every pass: a path, a share or a script address never becomes one.
    if (!pOutline || !ReadOutline(pOutline, item) || !IsWebAddress(item.Url)) continue;
    item.Kind = SITE_KIND_RSS;
    item.Name = SiteNameFromOutside(item.Name);
    item.Path.Format("%s.rssitem", item.Name.GetString());
    found.Add(item);
  }
  pTarget->AddNew(found);
  return TRUE;
}
