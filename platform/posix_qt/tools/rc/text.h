// What a string literal of a script holds, once its escapes are decoded.
#pragma once

#include <string>

#include "token.h"

// A text the program shows: the script's UTF-8 turned into CP1250 bytes.
// Octal and hex escapes give bytes that are already CP1250. Throws
// ScriptError on a bad escape, bad UTF-8 or a character CP1250 lacks.
std::string DecodeText(const Token& literal);

// A file name: the escapes decoded, the bytes otherwise as written.
std::string DecodePath(const Token& literal);
