// The one crossing between the platform's 8-bit CP1250 texts and the widget
// toolkit's UTF-16 strings. Qt's own const char* conversions read UTF-8 and
// would garble program text, so nothing else converts.
#pragma once

#include <QString>
#include <string>
#include <string_view>

namespace platform {

QString FromCp1250(std::string_view text);
QString FromCp1250(const char* text);  // null reads as empty
std::string ToCp1250(const QString& text);
// What the text becomes once it has passed through CP1250: each character the
// code page cannot hold is '?', as in the platform's 8-bit windows, where a
// typed character arrives already converted.
QString Cp1250Representable(const QString& text);
// Copies at most n - 1 bytes of text and a terminating zero into buf; the
// count copied (0 and nothing written when n <= 0 or buf is null).
int CopyText(const std::string& text, char* buf, int n);

}  // namespace platform
