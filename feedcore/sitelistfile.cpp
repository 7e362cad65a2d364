// The site-list file: one item per line, thirteen TAB-separated fields, in the ANSI code page.
#include <stdexcept>
#include <string>

#include "classlib/atomicfile.h"
#include "feedcore/datafile.h"
#include "feedcore/siteitem.h"
#include "feedcore/sitelistline.h"

namespace {

const char DateFormat[] = "%Y/%m/%d %H:%M:%S";

// Names and addresses come from feeds, OPML files and searches. A TAB or a line break would
// split the line, and an odd double quote would make the reader take the following TABs as data,
// so neither reaches the file: they become a blank, the last odd quote an apostrophe. None of
// them is ever a trail byte, so the text is walked byte by byte: a lone lead byte (as a name from
// an EUC-JP feed can end in) must not hide the byte after it.
CString FileText(const CString& text) {
  std::string bytes(text.GetString(), static_cast<size_t>(text.GetLength()));
  size_t lastQuote = std::string::npos;
  int quotes = 0;
  for (size_t i = 0; i < bytes.size(); ++i) {
    char& byte = bytes[i];
    if (byte == '\t' || byte == '\r' || byte == '\n') byte = ' ';
    if (byte == '"') {
      ++quotes;
      lastQuote = i;
    }
  }
  if (quotes % 2 != 0) bytes[lastQuote] = '\'';
  return CString(bytes.c_str(), static_cast<int>(bytes.size()));
}

COleDateTime ReadDate(const CString& field) {
  COleDateTime date;
  date.ParseDateTime(field, 0, LANG_USER_DEFAULT);
  return date;
}

// Restores the normal mode however the read ends.
class CModeScope {
public:
  CModeScope(int& mode, int during) : m_mode(mode), m_saved(mode) { m_mode = during; }
  ~CModeScope() { m_mode = m_saved; }
  CModeScope(const CModeScope&) = delete;
  CModeScope& operator=(const CModeScope&) = delete;

private:
  int& m_mode;
  int m_saved;
};

}  // namespace

bool CSiteArrayRev2::Load(LPCSTR fileName, COLORREF defaultSiteColor) {
  if (Mode != ModeNormal || fileName == NULL) return false;
  CModeScope loading(Mode, ModeLoading);
  DataFileRead result = ReadDataFile(BaseDir + fileName, [this, defaultSiteColor](CStdioFile& file) {
    CSiteItemRev2 item(defaultSiteColor);
    while (ReadItem(file, item)) Add(item);
  });
  return UnreadableFiles.Note(fileName, result);
}

bool CSiteArrayRev2::Save(LPCSTR fileName) {
  if (Mode != ModeNormal || fileName == NULL || UnreadableFiles.Holds(fileName)) return false;
  try {
    return SaveTextFileAtomically(BaseDir + fileName, [this](CStdioFile& file) {
      for (int i = 0; i < GetCount(); ++i) WriteItem(&file, Items[i]);
    });
  } catch (const std::exception&) {
    return false;  // out of memory: the old file stays as it was
  }
}

// Dates that do not read are invalid.
bool CSiteArrayRev2::ReadItem(CStdioFile& file, CSiteItemRev2& item) {
  CString text;
  if (!file.ReadString(text)) return false;
  const SiteListLine line = ReadSiteListLine(text);
  item.Kind = line.kind;
  item.Name = line.name;
  item.Url = line.url;
  item.Path = line.path.IsEmpty() ? line.name + "\\" : line.path;
  item.LastModified = ReadDate(line.lastModified);
  item.NewestItemDate = ReadDate(line.newestItemDate);
  item.SiteColor = line.siteColor;
  item.FolderColor = line.folderColor;
  item.Order = line.order;
  item.SearchSite = line.searchSite;
  item.SiteId = line.siteId;
  item.Extra = line.extra;
  item.Hidden = line.hidden;
  return true;
}

void CSiteArrayRev2::WriteItem(CStdioFile* file, const CSiteItemRev2& item) {
  if (file == NULL) return;
  CString line;
  line.Format("%d\t%s\t%s\t%s\t%s\t%s\t%x\t%d\t%d\t%d\t%d\t%s\t%d\n", item.Kind,
              static_cast<LPCSTR>(FileText(item.Name)), static_cast<LPCSTR>(FileText(item.Url)),
              static_cast<LPCSTR>(FileText(item.Path)),
              static_cast<LPCSTR>(item.LastModified.Format(DateFormat)),
              static_cast<LPCSTR>(item.NewestItemDate.Format(DateFormat)),
              static_cast<unsigned>(item.SiteColor), item.FolderColor, item.Order, item.SearchSite,
              item.SiteId, static_cast<LPCSTR>(FileText(item.Extra)), item.Hidden);
  file->WriteString(line);
}
