// The crossing between 8-bit program text and the toolkit's strings.
#include <gtest/gtest.h>

#include <string>

#include "codepage.h"
#include "qt_text.h"

namespace {

std::string EveryByte() {
  std::string bytes;
  for (int b = 1; b < 256; ++b) bytes.push_back(static_cast<char>(b));
  return bytes;
}

TEST(QtText, EveryByteBecomesItsCodePageCharacterAndComesBack) {
  const std::string bytes = EveryByte();
  const QString text = platform::FromCp1250(bytes);
  const std::u16string expected = Cp1250ToUtf16(bytes);
  ASSERT_EQ(text.size(), static_cast<qsizetype>(expected.size()));
  for (qsizetype i = 0; i < text.size(); ++i)
    EXPECT_EQ(text[i].unicode(), expected[static_cast<size_t>(i)]) << "byte " << i + 1;
  EXPECT_EQ(platform::ToCp1250(text), bytes);
}

TEST(QtText, EmptyAndNullReadAsEmpty) {
  EXPECT_TRUE(platform::FromCp1250(std::string_view()).isEmpty());
  EXPECT_TRUE(platform::FromCp1250(static_cast<const char*>(nullptr)).isEmpty());
  // A log line's own bytes: "č" is 0xE8 in the code page.
  EXPECT_EQ(platform::FromCp1250("Klient \xE8.4\r\n"), QString::fromUtf16(u"Klient č.4\r\n"));
}

}  // namespace
