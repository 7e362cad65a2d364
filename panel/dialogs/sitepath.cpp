/*
 * Pure functions on site paths, where a folder path ends in a backslash and an entry path ends in
 * an extension. Splitting, prefix tests and rewrites all depend on that form, as the tree uses the
 * path to find a node's list entry. The image, colour and command helpers share one numbering and
 * must change together.
 */
#include "panel/dialogs/sitepath.h"

#include <cstring>

namespace {

const char kRssItemExtension[] = ".rssitem";
const char kKeywordExtension[] = ".keyword";
const char kNewFolderName[] = "\x90\x56\x82\xb5\x82\xa2\x83\x74\x83\x48\x83\x8b\x83\x5f";  // 新しいフォルダ
const int kDropBandMargin = 5;

bool Contains(const std::vector<CString>& texts, const CString& text) {
  // The comparison is by bytes, so names that differ in case count as different.
  for (const CString& t : texts)
    if (strcmp(t, text) == 0)
      return true;
  return false;
}

}  // namespace

int FolderImage(int folderColor, int imageCount) {
  // With 20 images colour 16 gives image 19, while colour 17 would need image 20 and falls back to
  // the plain folder.
  if (folderColor != -1 && folderColor + SITE_IMAGE_FIRST_COLOUR < imageCount && folderColor >= 0)
    return folderColor + SITE_IMAGE_FIRST_COLOUR;
  return SITE_IMAGE_FOLDER;
}

const char* EntryExtension(int image) {
  return image == SITE_IMAGE_KEYWORD ? kKeywordExtension : kRssItemExtension;
}

int EntryImage(int kind) {
  // Only the low byte tells the kind; higher bits of the value are ignored.
  return (kind & 0xFF) == SITE_KIND_KEYWORD ? SITE_IMAGE_KEYWORD : SITE_IMAGE_FEED;
}

bool PathStartsWith(const CString& path, const CString& prefix) {
  // A path shorter than the prefix fails at its terminator, and an empty prefix matches any path.
  return strncmp(path, prefix, static_cast<size_t>(prefix.GetLength())) == 0;
}

CString ReplacePathPrefix(const CString& path, const CString& oldPrefix, const CString& newPrefix) {
  if (!PathStartsWith(path, oldPrefix))
    return path;
  // "A\B\x.rssitem" with "A\" replaced by "C\" becomes "C\B\x.rssitem".
  return newPrefix + path.Mid(oldPrefix.GetLength());
}

CString FolderPartOf(const CString& path) {
  // Without a backslash ReverseFind gives -1, so the length is 0 and the result empty.
  return path.Left(path.ReverseFind('\\') + 1);
}

CString LastComponentOf(const CString& path) {
  return path.Mid(path.ReverseFind('\\') + 1);
}

CString EntryTextOf(const CString& lastComponent) {
  const int dot = lastComponent.ReverseFind('.');
  // "News 2.0.rssitem" gives "News 2.0", but a name passed without its extension would lose ".0".
  return dot < 0 ? lastComponent : lastComponent.Left(dot);
}

std::vector<CString> SplitFolderComponents(const CString& path, CString* remainder) {
  std::vector<CString> components;
  int start = 0;
  for (int slash = path.Find('\\'); slash >= 0; slash = path.Find('\\', start)) {
    // "A\B\x" gives "A" and "B" with remainder "x"; a doubled backslash gives an empty component,
    // which callers must expect.
    components.push_back(path.Mid(start, slash - start));
    start = slash + 1;
  }
  if (remainder != NULL)
    *remainder = path.Mid(start);
  return components;
}

bool IsUnderNewArrivals(const CString& path) {
  return IsPathUnderFolder(path, NewArrivalsFolder);
}

bool IsUnderFeaturedBlogs(const CString& path) {
  return IsPathUnderFolder(path, FeaturedBlogsFolder);
}

CString ChooseNewFolderName(const std::vector<CString>& siblingTexts) {
  CString name = kNewFolderName;
  for (int n = 2; Contains(siblingTexts, name); ++n)
    name.Format("%s (%d)", kNewFolderName, n);
  return name;
}

int DropPositionInRow(const CRect& row, CPoint point) {
  // For a row from 100 to 118, y below 105 is above, 105 to 112 is onto and 113 or more is below.
  if (point.y < row.top + kDropBandMargin)
    return -1;
  if (point.y >= row.bottom - kDropBandMargin)
    return 1;
  return 0;
}

int FolderColorOfCommand(UINT id) {
  // Colour 0 is command 32011 and image 3, and 32008 + 3 is 32011 again; the plain folder's image
  // 2 gives 32010, colour -1.
  return static_cast<int>(id) - 32011;
}

UINT ColorCommandOfImage(int image) {
  return static_cast<UINT>(32008 + image);
}

bool IsPlainFolderName(const CString& name) {
  if (name.IsEmpty() || strcmp(name, ".") == 0 || strcmp(name, "..") == 0)
    return false;
  if (name.FindOneOf("\\/:*?\"<>|") >= 0)
    return false;
  for (int i = 0; i < name.GetLength(); ++i)
    if (static_cast<unsigned char>(name[i]) < 0x20)
      return false;
  // Windows drops a trailing dot or blank, so the name on disk would differ from the tree's.
  const char last = name[name.GetLength() - 1];
  return last != '.' && last != ' ';
}

bool IsPlainFolderPath(const CString& folderPath) {
  CString remainder;
  const std::vector<CString> components = SplitFolderComponents(folderPath, &remainder);
  // "A\B" is refused because "B" is left over: a folder path must end in a backslash.
  if (components.empty() || !remainder.IsEmpty())
    return false;
  for (const CString& component : components)
    if (!IsPlainFolderName(component))
      return false;
  return true;
}

void RepathItem(CSiteItemRev2& item, const CString& newPath) {
  item.Path = newPath;
  if (item.IsFolderEntry() && FolderPartOf(newPath) == newPath && !newPath.IsEmpty())
    item.Name = FolderTextOf(newPath);
}

CString FolderTextOf(const CString& folderPath) {
  CString path = folderPath;
  if (!path.IsEmpty() && path.ReverseFind('\\') == path.GetLength() - 1)
    path = path.Left(path.GetLength() - 1);
  return LastComponentOf(path);
}
