// A DOM node's name and text as Shift-JIS text: the two reads that the feed and OPML readers share.
#pragma once

#include <msxml2.h>

#include "classlib/strings.h"
#include "comsupport/combstr.h"

// The name as written; "" when the DOM cannot give it.
inline CString XmlNodeName(IXMLDOMNode* pNode) {
  CComBSTR bstrName;
  if (FAILED(pNode->get_nodeName(&bstrName))) return CString();
  return CString(bstrName.m_str);
}

// All descendant text; "" when the DOM cannot give it.
inline CString XmlNodeText(IXMLDOMNode* pNode) {
  CComBSTR bstrText;
  if (FAILED(pNode->get_text(&bstrText))) return CString();
  return CString(bstrText.m_str);
}
