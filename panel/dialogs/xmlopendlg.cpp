/*
 * Collects one path in an edit field, typed or filled in by the file dialog, and copies it to Path
 * on OK.
 */
#include "panel/dialogs/xmlopendlg.h"

#include "classlib/commondlg.h"
#include "resources/resource.h"

namespace {

const char kXmlFilter[] = "xml\x83\x74\x83\x40\x83\x43\x83\x8b|*.xml||";  // xmlファイル|*.xml||

}  // namespace

BEGIN_MESSAGE_MAP(CXmlOpenDlg, CDialog)
  ON_BN_CLICKED(IDC_XMLOPEN_BROWSE, OnBrowse)
END_MESSAGE_MAP()

CXmlOpenDlg::CXmlOpenDlg(CWnd* pParent) : CDialog(IDD_XMLOPENDLG, pParent) {}

void CXmlOpenDlg::DoDataExchange(CDataExchange* pDX) {
  DDX_Control(pDX, IDC_XMLOPEN_PATH, m_pathEdit);
}

void CXmlOpenDlg::OnBrowse() {
  CFileDialog dialog(TRUE, "xml", "*.xml", OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, kXmlFilter, NULL);
  if (dialog.DoModal() == IDOK)
    m_pathEdit.SetWindowText(dialog.GetPathName());
}

void CXmlOpenDlg::OnOK() {
  CString text;
  m_pathEdit.GetWindowText(text);
  // Empty text leaves Path as it was, yet the dialog still ends with IDOK, so the caller has to
  // look at Path itself.
  if (!text.IsEmpty())
    Path = text;
  EndDialog(IDOK);
}
