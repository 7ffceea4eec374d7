/*
 * Converts between QString's UTF-16 and cp1250 bytes by way of the codepage.h converters, and
 * copies byte strings into buffers the caller supplies.
 */
#include "qt_text.h"

#include <algorithm>
#include <cstring>

#include "codepage.h"

namespace platform {

QString FromCp1250(std::string_view text) {
  const std::u16string wide = Cp1250ToUtf16(text);
  return QString(reinterpret_cast<const QChar*>(wide.data()), static_cast<qsizetype>(wide.size()));
}

QString FromCp1250(const char* text) { return text ? FromCp1250(std::string_view(text)) : QString(); }

std::string ToCp1250(const QString& text) {
  return Utf16ToCp1250(std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()),
                                           static_cast<size_t>(text.size())));
}

QString Cp1250Representable(const QString& text) {
  for (QChar ch : text) {
    // ASCII passes as it is; anything else takes the round trip.
    if (ch.unicode() >= 0x80) return FromCp1250(ToCp1250(text));
  }
  return text;
}

int CopyText(const std::string& text, char* buf, int n) {
  if (!buf || n <= 0) return 0;
  // One byte is kept for the terminator: with n = 4, "abcde" gives min(5, 3) = 3, so buf receives
  // "abc" and a null byte, and 3 is returned.
  const int count = static_cast<int>(std::min<size_t>(text.size(), static_cast<size_t>(n - 1)));
  std::memcpy(buf, text.data(), static_cast<size_t>(count));
  buf[count] = '\0';
  return count;
}

}  // namespace platform
