// Dialog templates built in memory for the window tests (the program's dialog resources are not
// linked into the test executables). Texts are ANSI (Shift-JIS) and stored as UTF-16.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

class DialogTemplate {
public:
  // DS_SETFONT with "MS UI Gothic" 9, as the program's dialogs.
  DialogTemplate(DWORD dwStyle, short cx, short cy, const char* pszCaption = "") {
    DLGTEMPLATE header = {};
    header.style = dwStyle | DS_SETFONT;
    header.cx = cx;
    header.cy = cy;
    AppendStruct(header);
    m_words.push_back(0);  // no menu
    m_words.push_back(0);  // the standard dialog class
    AppendText(pszCaption);
    m_words.push_back(9);
    AppendText("MS UI Gothic");
  }

  // lpszClass: "BUTTON", "EDIT", "STATIC", "SysTreeView32", ...
  void AddControl(const char* pszClass, const char* pszText, WORD wId, DWORD dwStyle, short x, short y, short cx,
                  short cy) {
    if (m_words.size() % 2 != 0)
      m_words.push_back(0);  // items start on a DWORD boundary
    DLGITEMTEMPLATE item = {};
    item.style = dwStyle | WS_CHILD | WS_VISIBLE;
    item.x = x;
    item.y = y;
    item.cx = cx;
    item.cy = cy;
    item.id = wId;
    AppendStruct(item);
    AppendText(pszClass);
    AppendText(pszText);
    m_words.push_back(0);  // no creation data
    ++reinterpret_cast<DLGTEMPLATE*>(m_words.data())->cdit;
  }

  LPCDLGTEMPLATE Get() const { return reinterpret_cast<LPCDLGTEMPLATE>(m_words.data()); }

private:
  template <class T>
  void AppendStruct(const T& value) {
    static_assert(sizeof(T) % 2 == 0, "templates are made of WORDs");
    const WORD* p = reinterpret_cast<const WORD*>(&value);
    m_words.insert(m_words.end(), p, p + sizeof(T) / 2);
  }

  void AppendText(const char* pszText) {
    const int nLength = ::MultiByteToWideChar(CP_ACP, 0, pszText, -1, NULL, 0);
    std::wstring text(static_cast<size_t>(nLength), L'\0');
    ::MultiByteToWideChar(CP_ACP, 0, pszText, -1, &text[0], nLength);
    for (wchar_t ch : text)
      m_words.push_back(static_cast<WORD>(ch));  // includes the terminator
  }

  std::vector<WORD> m_words;
};
