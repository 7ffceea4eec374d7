// The platform's 8-bit code page 1250 (Central European) and Unicode.
//
// Every byte converts to exactly one character and back. The five bytes the
// code page leaves undefined (0x81, 0x83, 0x88, 0x90, 0x98) stand for the C1
// control characters of the same value, as the platform's own conversion does,
// so arbitrary bytes survive a round trip. A character the code page cannot
// hold becomes '?', one '?' for each character (a surrogate pair is one
// character; a lone surrogate is one too). Thread-safe; no locale involved.
#pragma once

#include <string>
#include <string_view>

// The character that byte stands for.
char32_t Cp1250ToChar(unsigned char byte);
// The byte for ch, or '?' when the code page cannot hold it.
char UnicodeToCp1250Char(char32_t ch);

std::u32string Cp1250ToUnicode(std::string_view text);
std::string UnicodeToCp1250(std::u32string_view text);

// UTF-16, as the widget toolkit keeps its strings.
std::u16string Cp1250ToUtf16(std::string_view text);
std::string Utf16ToCp1250(std::u16string_view text);
