// The user's sixteen options and their file "tidelark.option".
#include "feedcore/optionitem.h"

#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "classlib/files.h"
#include "classlib/atomicfile.h"
#include "feedcore/datafile.h"
#include "feedcore/sjistext.h"

namespace {

const int MinimumInterval = 15;

// One line of the file, in the order the writer emits them; exactly one member pointer is set.
struct OptionField {
  const char* key;
  int COptionItem::*number;
  COLORREF COptionItem::*colour;
  CString COptionItem::*text;
};

const OptionField OptionFields[] = {
    {"interval", &COptionItem::Interval, nullptr, nullptr},
    {"bootupchk", &COptionItem::BootUpCheck, nullptr, nullptr},
    {"sound", nullptr, nullptr, &COptionItem::SoundFile},
    {"usesound", &COptionItem::UseSound, nullptr, nullptr},
    {"topmost", &COptionItem::TopMost, nullptr, nullptr},
    {"startup", &COptionItem::Startup, nullptr, nullptr},
    {"firstrun", &COptionItem::FirstRun, nullptr, nullptr},
    {"addupcheck", &COptionItem::AddUpCheck, nullptr, nullptr},
    {"dropdown-width", &COptionItem::DropDownWidth, nullptr, nullptr},
    {"dropdown-height", &COptionItem::DropDownHeight, nullptr, nullptr},
    {"body-color", nullptr, &COptionItem::BodyColor, nullptr},
    {"back-color", nullptr, &COptionItem::BackColor, nullptr},
    {"title-color", nullptr, &COptionItem::TitleColor, nullptr},
    {"description-color", nullptr, &COptionItem::DescriptionColor, nullptr},
    {"getfeednum", &COptionItem::GetFeedNum, nullptr, nullptr},
    {"fadeout", &COptionItem::FadeOut, nullptr, nullptr},
};

void CopyField(const OptionField& field, COptionItem& to, const COptionItem& from) {
  if (field.number) to.*field.number = from.*field.number;
  if (field.colour) to.*field.colour = from.*field.colour;
  if (field.text) to.*field.text = from.*field.text;
}

// Colours are written as signed decimal numbers, as the file has always held them.
CString MakeLine(const OptionField& field, const COptionItem& item) {
  if (field.text) return COptionItem::MakeStringLine(field.key, item.*field.text);
  if (field.colour)
    return COptionItem::MakeIntLine(field.key, static_cast<int>(item.*field.colour));
  return COptionItem::MakeIntLine(field.key, item.*field.number);
}

void SetField(const OptionField& field, COptionItem& item, const CString& value) {
  if (field.text) item.*field.text = value;
  if (field.colour) item.*field.colour = static_cast<COLORREF>(atoi(value));
  if (field.number) item.*field.number = atoi(value);
}

}  // namespace

COptionItem& COptionItem::operator=(const COptionItem& other) {
  for (const OptionField& field : OptionFields) {
    if (field.number != &COptionItem::FirstRun) CopyField(field, *this, other);
  }
  return *this;
}

bool COptionItem::Load(LPCSTR fileName, const CString& folder) {
  DataFileRead result = ReadDataFile(folder + fileName, [this](CStdioFile& file) {
    CString line;
    while (file.ReadString(line)) ReadLine(line);
  });
  ClampInterval();
  return m_unreadableFiles.Note(folder + fileName, result);
}

bool COptionItem::Save(LPCSTR fileName, const CString& folder) {
  if (m_unreadableFiles.Holds(folder + fileName)) return false;
  ClampInterval();
  try {
    return SaveTextFileAtomically(folder + fileName, [this](CStdioFile& file) {
      for (const OptionField& field : OptionFields) file.WriteString(MakeLine(field, *this));
    });
  } catch (const std::exception&) {
    return false;  // out of memory: the old file stays as it was
  }
}

CString COptionItem::GetValue(LPCSTR key, const CString& line) {
  CString opening;
  opening.Format("<%s>=\"", key);
  int start = MbFind(line, opening, 0);
  if (start < 0) return CString();
  start += opening.GetLength();
  // A double quote is never a trail byte: the value ends at the first one, even after a lone
  // lead byte, as MakeStringLine wrote it.
  const char* value = line.GetString() + start;
  const void* end = std::memchr(value, '"', static_cast<size_t>(line.GetLength() - start));
  return end == nullptr ? CString() : CString(value, static_cast<int>(static_cast<const char*>(end) - value));
}

CString COptionItem::MakeStringLine(LPCSTR key, const CString& value) {
  CString line;
  line.Format("<%s>=\"%s\"\n", key, static_cast<LPCSTR>(value));
  return line;
}

CString COptionItem::MakeIntLine(LPCSTR key, int value) {
  CString line;
  line.Format("<%s>=\"%d\"\n", key, value);
  return line;
}

// Any key may stand on any line, and a later line wins; an empty value changes nothing.
void COptionItem::ReadLine(const CString& line) {
  for (const OptionField& field : OptionFields) {
    CString value = GetValue(field.key, line);
    if (!value.IsEmpty()) SetField(field, *this, value);
  }
}

void COptionItem::ClampInterval() {
  if (Interval < MinimumInterval) Interval = MinimumInterval;
}
