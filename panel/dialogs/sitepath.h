// Site paths, the key that ties a site-tree node to its site-list entry, and the rules on them that
// need no window: composition and splitting, the reserved folders, prefix rewrites, new-folder
// names, the drop bands of a row, the colour commands and the names a rename may take.
#pragma once

#include <windows.h>

#include <vector>

#include "classlib/geometry.h"
#include "classlib/strings.h"
#include "feedcore/siteitem.h"

// Images of the site trees (IDB_SITETREE_IMAGES): a node is a folder exactly when its image is
// above SITE_IMAGE_FEED; folder colour c shows as image c + SITE_IMAGE_FIRST_COLOUR.
enum {
  SITE_IMAGE_KEYWORD = 0,
  SITE_IMAGE_FEED = 1,
  SITE_IMAGE_FOLDER = 2,
  SITE_IMAGE_FIRST_COLOUR = 3,
};
// Mask colour of both image strips.
constexpr COLORREF SITE_IMAGE_MASK = RGB(252, 252, 252);

inline bool IsFolderImage(int image) { return image > SITE_IMAGE_FEED; }
// The image of folder colour folderColor (-1 for none) in a list of imageCount images.
int FolderImage(int folderColor, int imageCount);
// ".keyword" for a keyword entry's image, ".rssitem" otherwise.
const char* EntryExtension(int image);
// A feed or keyword entry's image from its Kind.
int EntryImage(int kind);

// Byte comparisons; the prefix is matched from the first byte, so it never ends inside a
// double-byte character of the path.
bool PathStartsWith(const CString& path, const CString& prefix);
// The path with its leading prefix replaced; a path without the prefix comes back unchanged.
CString ReplacePathPrefix(const CString& path, const CString& oldPrefix, const CString& newPrefix);
// Up to and including the last backslash ("" at the top level), and what follows it. The
// backslash is found character by character: trail bytes of 表, ソ, 能 are 0x5C too.
CString FolderPartOf(const CString& path);
CString LastComponentOf(const CString& path);
// A node's text from the last component of an entry's path: cut at its last ".".
CString EntryTextOf(const CString& lastComponent);
// A path's folder components in order, each without its backslash; the remainder after the last
// backslash goes to *remainder.
std::vector<CString> SplitFolderComponents(const CString& path, CString* remainder);

// Under "新着情報\" or "特選ブログ情報\".
bool IsUnderNewArrivals(const CString& path);
bool IsUnderFeaturedBlogs(const CString& path);

// "新しいフォルダ", else "新しいフォルダ (n)" with the smallest n from 2 that no sibling has.
CString ChooseNewFolderName(const std::vector<CString>& siblingTexts);

// Drop position of a screen point against a node's row (screen coordinates): the row less
// 5 pixels at its top and bottom is "onto" (0), above it -1, below it 1.
int DropPositionInRow(const CRect& row, CPoint point);

// Colour commands: id - 32011 is the colour (-1 for 32010); the checked item of a node with an
// image is 32008 + image.
int FolderColorOfCommand(UINT id);
UINT ColorCommandOfImage(int image);

// A folder name that, put after the base folder, names a file or folder inside it: not empty,
// not "." or "..", no path separator, no drive or stream colon, none of the characters that
// file names refuse, no control characters and no trailing dot or blank.
bool IsPlainFolderName(const CString& name);
// A folder path ("A\B\") of plain names only, so that it stays inside the base folder.
bool IsPlainFolderPath(const CString& folderPath);

// Gives the item a new path; a folder entry's name follows its folder's new text, so that the
// list accepts the item (its path must hold its name) and nothing stays at the old place.
void RepathItem(CSiteItemRev2& item, const CString& newPath);
// The folder's text from a folder path ("A\B\" gives "B").
CString FolderTextOf(const CString& folderPath);
