// Text as a JSON string in the test drivers' dumps: the quote and the backslash escaped, the
// control bytes too (line feed, carriage return and tab by name, the others as \u00XX), every
// other byte, UTF-8 included, as it stands.
#pragma once

#include <cstddef>
#include <string>

// The most bytes one byte of text becomes ("\u001f").
const size_t kJsonEscapedMost = 6;

// Writes the length bytes of text at out, escaped, without quotes; out has room for
// kJsonEscapedMost bytes a byte of text. Answers the end of what it wrote.
char* WriteJsonEscaped(const char* text, size_t length, char* out);

// The text appended to line as a JSON string, quotes included.
void AppendJsonString(std::string& line, const std::string& text);
