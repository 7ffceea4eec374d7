/*
 * Tests the code page conversions in both directions, for UTF-16 and UTF-32 text. All 256 bytes
 * are sent out and back, and the table is compared with the system's iconv where that has the code
 * page. Sample words then pin exact bytes, and characters the table lacks must each become one
 * question mark. The five undefined bytes are kept apart, because iconv is expected to reject them
 * while the table maps them to themselves.
 */
#include "codepage.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <ios>
#include <ostream>
#include <string>

namespace {

const unsigned char kUndefined[] = {0x81, 0x83, 0x88, 0x90, 0x98};

bool IsUndefined(int byte) {
  for (unsigned char u : kUndefined)
    if (u == byte) return true;
  return false;
}

TEST(Codepage, EveryByteRoundTripsThroughBothEncodings) {
  // The counter is an int because an unsigned char would wrap from 255 to 0 and the loop would not
  // end.
  for (int b = 0; b < 256; ++b) {
    // Built by length, so that byte 0 gives a string of one character and not an empty one.
    std::string one(1, static_cast<char>(b));
    EXPECT_EQ(UnicodeToCp1250(Cp1250ToUnicode(one)), one) << "byte " << b;
    EXPECT_EQ(Utf16ToCp1250(Cp1250ToUtf16(one)), one) << "byte " << b;
  }
}

TEST(Codepage, UndefinedBytesStandForSameValuedControlCharacters) {
  for (unsigned char u : kUndefined) EXPECT_EQ(Cp1250ToChar(u), char32_t{u});
}

// The system's converter is an independent reference for the table.
TEST(Codepage, DefinedBytesAgreeWithSystemConverter) {
  // Naming the byte order keeps a byte order mark out of the output and fixes how the four bytes
  // are joined below.
  iconv_t cd = iconv_open("UTF-32LE", "CP1250");
  if (cd == reinterpret_cast<iconv_t>(-1)) GTEST_SKIP() << "no CP1250 module for iconv";
  for (int b = 0; b < 256; ++b) {
    char in = static_cast<char>(b);
    unsigned char out[4] = {};
    char* pin = &in;
    char* pout = reinterpret_cast<char*>(out);
    size_t nin = 1, nout = sizeof out;
    // Puts the converter back in its initial state, so a byte it rejected cannot affect the next.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    size_t rc = iconv(cd, &pin, &nin, &pout, &nout);
    if (IsUndefined(b)) {
      EXPECT_EQ(rc, static_cast<size_t>(-1)) << "byte " << b << " is defined after all";
      continue;
    }
    ASSERT_NE(rc, static_cast<size_t>(-1)) << "byte " << b;
    // Lowest byte first: for 0x8A the converter gives 60 01 00 00, which makes 0x0160.
    char32_t expected = out[0] | out[1] << 8 | out[2] << 16 | char32_t{out[3]} << 24;
    EXPECT_EQ(Cp1250ToChar(static_cast<unsigned char>(b)), expected) << "byte " << b;
  }
  iconv_close(cd);
}

struct Word {
  std::u16string unicode;
  std::string bytes;
};
using Foreign = Word;

// Names the case by its UTF-16 units and its bytes, so CTest's names are
// readable and distinct.
void PrintTo(const Word& w, std::ostream* os) {
  *os << std::hex << std::uppercase;
  // Converted to unsigned so the stream prints a number and not a character; "č" comes out as
  // u10D_E8.
  for (char16_t u : w.unicode) *os << 'u' << unsigned{u};
  *os << '_';
  for (unsigned char c : w.bytes) *os << unsigned{c};
  *os << std::dec;
}

class SlovakWords : public testing::TestWithParam<Word> {};

TEST_P(SlovakWords, ConvertToTheirExactBytesAndBack) {
  const Word& w = GetParam();
  EXPECT_EQ(Utf16ToCp1250(w.unicode), w.bytes);
  EXPECT_EQ(Cp1250ToUtf16(w.bytes), w.unicode);
  // Copies unit by unit, which is right only while the words hold no surrogate pairs.
  std::u32string wide(w.unicode.begin(), w.unicode.end());
  EXPECT_EQ(UnicodeToCp1250(wide), w.bytes);
  EXPECT_EQ(Cp1250ToUnicode(w.bytes), wide);
}

// A hex escape takes in every hex digit after it, so the character that follows must not be one:
// the t ends \x8A in "\x8Atart".
INSTANTIATE_TEST_SUITE_P(Codepage, SlovakWords,
                         testing::Values(Word{u"Štart", "\x8Atart"}, Word{u"č", "\xE8"},
                                         Word{u"ľ", "\xBE"},
                                         Word{u"Odpoveď od servera", "Odpove\xEF od servera"},
                                         Word{u"Pripojiť", "Pripoji\x9D"}, Word{u"€", "\x80"}));

class CharactersOutsideTheCodePage : public testing::TestWithParam<Foreign> {};

// Checked one way only, since a question mark cannot be turned back into the character it
// replaced.
TEST_P(CharactersOutsideTheCodePage, BecomeOneQuestionMarkEach) {
  EXPECT_EQ(Utf16ToCp1250(GetParam().unicode), GetParam().bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Codepage, CharactersOutsideTheCodePage,
    testing::Values(Foreign{u"中", "?"}, Foreign{u"a\U0001F600b", "a?b"},  // surrogate pair
                    Foreign{u"ñ", "?"}, Foreign{u"\u0080", "?"},           // C1 the table lacks
                    Foreign{std::u16string(1, u'\xD800') + u"x", "?x"},    // lone high
                    Foreign{std::u16string(1, u'\xDC00'), "?"},            // lone low
                    Foreign{u"ľ\U0001F600", "\xBE?"}));

TEST(Codepage, CodePointsBeyondTheBasicPlaneBecomeQuestionMarks) {
  // In UTF-32 the emoji is a single element, so this goes through the range check and not the
  // surrogate pairing.
  EXPECT_EQ(UnicodeToCp1250(U"\U0001F600x"), "?x");
  EXPECT_EQ(UnicodeToCp1250Char(0x110000), '?');
  EXPECT_EQ(UnicodeToCp1250Char(0x10000 + 0xE8), '?');  // no truncation to 16 bits
}

}  // namespace
