// A compiled script as the tool holds it between parsing and emitting; the
// same shape as resdata.h, with owning members.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "diagnostics.h"

struct DialogItemResource {
  std::string windowClass;
  // Empty when the control has no text, which is not the same as an empty string. An ICON control
  // leaves it empty and names its icon in textResourceId.
  std::optional<std::string> text;
  int textResourceId = 0;
  int id = 0;
  std::uint32_t style = 0;
  std::uint32_t exStyle = 0;
  std::int16_t x = 0, y = 0, cx = 0, cy = 0;
  SourceLocation where;
};

struct DialogResource {
  int id = 0;
  // The primary language sits in the low ten bits and the sublanguage above them: LANGUAGE 0x1b, 1
  // gives 1 << 10 | 0x1b = 0x041B.
  std::uint16_t language = 0;
  std::uint32_t style = 0;
  std::uint32_t exStyle = 0;
  std::int16_t x = 0, y = 0, cx = 0, cy = 0;
  std::optional<std::string> caption;
  std::optional<std::string> fontFace;
  std::uint16_t pointSize = 0;
  std::uint16_t weight = 0;
  std::uint8_t italic = 0;
  std::uint8_t charset = 0;
  bool extended = false;
  // Kept in the order of the control statements in the script.
  std::vector<DialogItemResource> items;
};

struct StringResource {
  int id = 0;
  std::uint16_t language = 0;
  std::string text;
};

struct IconResource {
  int id = 0;
  std::uint16_t language = 0;
  std::vector<unsigned char> data;
};

struct VersionString {
  std::string key;
  std::string value;
};

struct VersionResource {
  std::uint16_t fileVersion[4] = {};
  std::uint16_t productVersion[4] = {};
  std::uint32_t fileFlagsMask = 0;
  std::uint32_t fileFlags = 0;
  std::uint32_t fileOS = 0;
  std::uint32_t fileType = 0;
  std::uint32_t fileSubtype = 0;
  std::optional<std::string> stringBlock;
  std::vector<VersionString> strings;
  std::uint16_t translationLanguage = 0;
  std::uint16_t translationCodePage = 0;
};

struct ManifestResource {
  int id = 0;
  std::uint16_t language = 0;
  std::string text;
};

struct CompiledScript {
  std::vector<DialogResource> dialogs;
  std::vector<StringResource> strings;
  std::vector<IconResource> icons;
  // Unlike the lists above, a script holds at most one version block and one manifest; a second
  // manifest is reported as an error.
  std::optional<VersionResource> version;
  std::optional<ManifestResource> manifest;
};
