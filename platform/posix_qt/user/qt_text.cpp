#include "qt_text.h"

#include <algorithm>
#include <cstring>

#include "codepage.h"

namespace platform {

// Straight into the string's own buffer: a log line crosses here on every
// append, and one allocation for its copy is all it needs. Every CP1250 byte
// is one UTF-16 unit.
QString FromCp1250(std::string_view text) {
  QString out(static_cast<qsizetype>(text.size()), Qt::Uninitialized);
  char16_t* to = reinterpret_cast<char16_t*>(out.data());
  for (const char c : text) {
    const unsigned char byte = static_cast<unsigned char>(c);
    *to++ = byte < 0x80 ? char16_t{byte} : static_cast<char16_t>(Cp1250ToChar(byte));
  }
  return out;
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
  const int count = static_cast<int>(std::min<size_t>(text.size(), static_cast<size_t>(n - 1)));
  std::memcpy(buf, text.data(), static_cast<size_t>(count));
  buf[count] = '\0';
  return count;
}

}  // namespace platform
