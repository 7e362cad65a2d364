// Fonts embedded in a script: encoded as the format does, read back byte for byte, loaded for the
// process, drawn, and unloaded with the subtitle; the temporary-file form checked and removed.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "subtitles/ssafields.h"
#include "tests/subtitles/subtitletest_support.h"

namespace {

// Both tests need this font on the machine. The path has the form of Wine's Z: drive, which by
// default stands for the Unix root.
const char kFontPath[] = "Z:\\usr\\share\\fonts\\truetype\\liberation\\LiberationMono-Bold.ttf";
// Has to be the family name stored in the font file, since GDI looks the font up by it.
const char kFace[] = "Liberation Mono";

// Binary mode keeps line-end bytes in the font unchanged. A missing file yields an empty string,
// which the size check of the first test catches.
std::string ReadFont() {
  std::ifstream in(kFontPath, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The format's encoding: three bytes as four six-bit values plus 33; a rest of one or two bytes as
// two or three characters.
std::string EncodeFont(const std::string& font) {
  std::string text;
  for (size_t i = 0; i < font.size(); i += 3) {
    const size_t count = std::min<size_t>(3, font.size() - i);
    // Zeroed for each group, so the unused low bits of a short last group are 0.
    BYTE b[3] = {};
    for (size_t k = 0; k < count; ++k) b[k] = static_cast<BYTE>(font[i + k]);
    const BYTE v[4] = {static_cast<BYTE>(b[0] >> 2),
                       static_cast<BYTE>(((b[0] & 3) << 4) | (b[1] >> 4)),
                       static_cast<BYTE>(((b[1] & 15) << 2) | (b[2] >> 6)),
                       static_cast<BYTE>(b[2] & 63)};
    // A group of n bytes gives n + 1 characters. The bytes 77, 97, 110 split into 19, 22, 5, 46
    // and become "47&O"; a lone last byte 255 gives 63 and 48, so two characters. Codes stay
    // within 33 to 96, which includes "[" for the value 58.
    for (size_t k = 0; k < count + 1; ++k) text += static_cast<char>(v[k] + 33);
  }
  return text;
}

// Lines of 80 characters, and one that starts with "[" as real font data can.
std::string FontLines(const std::string& encoded) {
  // Searching from 100 puts the bracket beyond the first line. If none is found, the lines are
  // simply all cut at 80.
  size_t bracket = encoded.find('[', 100);
  EXPECT_NE(std::string::npos, bracket);
  std::string lines;
  for (size_t i = 0; i < encoded.size();) {
    size_t end = std::min(encoded.size(), i + 80);
    // With the bracket at 130, the second line is cut to 80..130 and the third starts with it. The
    // strict i < bracket matters: once i equals bracket, end would become i and the loop would
    // never advance.
    if (i < bracket && bracket < end) end = bracket;
    lines += encoded.substr(i, end - i) + "\n";
    i = end;
  }
  return lines;
}

// Table 0 at offset 0 asks for the whole font file behind the selected font; the first call,
// without a buffer, only returns its size. Failure gives an empty string, which cannot equal the
// font.
std::string FontBytesOfFace(HDC dc) {
  DWORD size = GetFontData(dc, 0, 0, NULL, 0);
  if (size == GDI_ERROR || size == 0) return std::string();
  std::string bytes(size, '\0');
  GetFontData(dc, 0, 0, &bytes[0], size);
  return bytes;
}

void SaveBmp(HDC dc, HBITMAP bitmap, int width, int height, const char* path) {
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = width;
  // A negative height means that the rows run from top to bottom.
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  std::vector<DWORD> pixels(static_cast<size_t>(width) * height);
  GetDIBits(dc, bitmap, 0, height, pixels.data(), &info, DIB_RGB_COLORS);
  BITMAPFILEHEADER file = {};
  file.bfType = 0x4D42;
  file.bfOffBits = sizeof(file) + sizeof(info.bmiHeader);
  file.bfSize = file.bfOffBits + static_cast<DWORD>(pixels.size() * 4);
  FILE* f = fopen(path, "wb");
  // Ends only this function, so the caller still releases its GDI objects.
  ASSERT_NE(nullptr, f);
  fwrite(&file, sizeof(file), 1, f);
  fwrite(&info.bmiHeader, sizeof(info.bmiHeader), 1, f);
  fwrite(pixels.data(), 4, pixels.size(), f);
  fclose(f);
}

}  // namespace

TEST(EmbeddedFont, ScriptFontDecodesByteForByteAndDraws) {
  const std::string font = ReadFont();
  ASSERT_GT(font.size(), 50000u);
  const std::string encoded = EncodeFont(font);
  std::string decoded;
  ASSERT_TRUE(DecodeEmbeddedFont(CString(encoded.data(), static_cast<int>(encoded.size())), decoded));
  // Compared inside EXPECT_TRUE so that a failure prints two sizes instead of the binary contents.
  EXPECT_TRUE(decoded == font) << decoded.size() << " of " << font.size() << " bytes";

  SubtitleFiles files;
  CTextSubtitles subs;
  ASSERT_TRUE(files.ReadWith(ReadSsaFile,
                             "[Script Info]\nScriptType: v4.00+\n\n[Fonts]\nfontname: mono.ttf\n" +
                                 FontLines(encoded) +
                                 "[Events]\nDialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,after the font\n",
                             subs));
  EXPECT_EQ(1u, subs.Fonts.GetCount());
  // The section header after the font is the font's end and is not lost.
  ASSERT_EQ(1, subs.Entries.GetSize());

  HDC dc = CreateCompatibleDC(NULL);
  const int width = 360, height = 60;
  BITMAPINFO info = {};
  info.bmiHeader = {sizeof(BITMAPINFOHEADER), width, -height, 1, 32, BI_RGB};
  void* bits = NULL;
  HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, NULL, 0);
  HGDIOBJ oldBitmap = SelectObject(dc, bitmap);
  // GDI substitutes another font when no face matches, rather than failing. That is why the name
  // and then the bytes of the chosen font are checked.
  HFONT face = CreateFontA(36, 0, 0, 0, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET, 0, 0, ANTIALIASED_QUALITY, 0, kFace);
  HGDIOBJ oldFont = SelectObject(dc, face);
  char faceName[64] = {};
  GetTextFaceA(dc, sizeof(faceName), faceName);
  EXPECT_STREQ(kFace, faceName);
  EXPECT_TRUE(FontBytesOfFace(dc) == font);
  RECT all = {0, 0, width, height};
  FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  TextOutA(dc, 8, 10, "after the font", 14);
  // GDI may batch drawing calls; the pixels are read straight from memory below, so the batch has
  // to be finished first.
  GdiFlush();
  int inked = 0;
  // Counts pixels that are no longer white; the mask drops the unused top byte of each pixel.
  for (int i = 0; i < width * height; ++i) inked += (static_cast<DWORD*>(bits)[i] & 0xFFFFFF) != 0xFFFFFF;
  EXPECT_GT(inked, 500);
  SaveBmp(dc, bitmap, width, height, "embedded_font.bmp");
  // The old objects go back first, because a font or bitmap must not be deleted while selected
  // into a device context.
  SelectObject(dc, oldFont);
  SelectObject(dc, oldBitmap);
  DeleteObject(face);
  DeleteObject(bitmap);
  DeleteDC(dc);

  subs.RemoveAll();
  EXPECT_EQ(0u, subs.Fonts.GetCount());
}

TEST(EmbeddedFont, TemporaryFileIsCheckedBeforeUseAndRemoved) {
  const std::string font = ReadFont();
  CLoadedFonts fonts;
  ASSERT_TRUE(fonts.LoadFromFile(font));
  ASSERT_EQ(1u, fonts.FontFiles().size());
  // A copy, since the path is still needed after RemoveAll has emptied the list.
  const std::string first = fonts.FontFiles()[0].path;
  EXPECT_TRUE(fonts.FontFiles()[0].owned);
  std::ifstream in(first, std::ios::binary);
  EXPECT_TRUE(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()) == font);
  // An open handle could keep the file from being deleted further down.
  in.close();

  // The same bytes again: the existing file is the same font, used but not owned.
  CLoadedFonts others;
  ASSERT_TRUE(others.LoadFromFile(font));
  EXPECT_EQ(first, others.FontFiles()[0].path);
  EXPECT_FALSE(others.FontFiles()[0].owned);
  others.RemoveAll();
  // Removing a user that does not own the file leaves it in place; only the owner's RemoveAll
  // below deletes it.
  EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(first.c_str()));

  // A file of that name with other bytes is never used: a fresh name is taken.
  fonts.RemoveAll();
  EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(first.c_str()));
  {
    // The inner scope closes the stream, so the foreign bytes are on disk before the next load
    // looks at them.
    std::ofstream squatter(first, std::ios::binary);
    squatter << "not a font";
  }
  CLoadedFonts third;
  ASSERT_TRUE(third.LoadFromFile(font));
  EXPECT_NE(first, third.FontFiles()[0].path);
  EXPECT_TRUE(third.FontFiles()[0].owned);
  const std::string fresh = third.FontFiles()[0].path;
  third.RemoveAll();
  EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(fresh.c_str()));
  // The test wrote this file itself and no font object owns it, so it has to be deleted here.
  DeleteFileA(first.c_str());
}
