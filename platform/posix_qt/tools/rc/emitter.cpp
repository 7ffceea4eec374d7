/*
 * Turns a compiled script into C++ text, appended piece by piece to the caller's stream.
 * EmitModule runs the table emitters first and writes kModule last, since each array must be
 * defined before an initialiser can name it. An empty dialog, string or icon list yields no table,
 * and Array then puts nullptr in its place, so emitter and reference must agree on what counts as
 * empty. The helpers at the top only build strings; the stream is the only thing the emitters
 * change.
 */
#include "emitter.h"

#include <cstdio>

namespace {

// A C++ string literal for bytes in any code page: printable ASCII as it
// is, everything else as a three-digit octal escape, which never runs into
// the next character.
std::string Literal(const std::string& bytes) {
  std::string out = "\"";
  // The break between pieces is added only before a following byte, so a final newline opens no
  // empty piece. Zero bytes do not end the loop; they become \000.
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // Unsigned, so that a high byte stays within three octal digits: 0xE9 gives \351, where a
    // negative char would be widened to a long run of digits.
    unsigned char c = bytes[i];
    // Long texts such as a manifest stay readable line by line.
    if (i > 0 && bytes[i - 1] == '\n') out += "\"\n    \"";
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\%03o", c);
      out += escape;
    }
  }
  return out + "\"";
}

// Keeps absent and empty apart: no value gives nullptr, an empty string gives "".
std::string Literal(const std::optional<std::string>& text) {
  return text ? Literal(*text) : "nullptr";
}

std::string Hex(std::uint32_t value) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "0x%08Xu", value);
  return buffer;
}

std::string Language(std::uint16_t language) {
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "0x%04X", language);
  return buffer;
}

// The name is used only when the array was written, which the emitters do only for a count above
// zero.
std::string Array(const std::string& name, std::size_t count) { return count ? name : "nullptr"; }

void EmitDialogs(const CompiledScript& script, std::ostream& out) {
  // The item arrays need a pass of their own, as they cannot be defined inside the kDialogs
  // initialiser. They are numbered by the dialog's position, skipped ones included: if only
  // dialogs 0 and 2 have items, the names are kDialog0Items and kDialog2Items, which the second
  // loop rebuilds from the same index.
  for (std::size_t d = 0; d < script.dialogs.size(); ++d) {
    const DialogResource& dialog = script.dialogs[d];
    if (dialog.items.empty()) continue;
    out << "const ResDialogItem kDialog" << d << "Items[] = {\n";
    for (const DialogItemResource& item : dialog.items) {
      out << "    {" << Literal(item.windowClass) << ", " << Literal(item.text) << ", "
          << item.textResourceId << ", " << item.id << ", " << Hex(item.style) << ", "
          << Hex(item.exStyle) << ", " << item.x << ", " << item.y << ", " << item.cx << ", "
          << item.cy << "},\n";
    }
    out << "};\n\n";
  }
  if (script.dialogs.empty()) return;
  out << "const ResDialog kDialogs[] = {\n";
  for (std::size_t d = 0; d < script.dialogs.size(); ++d) {
    const DialogResource& dialog = script.dialogs[d];
    // The values are matched to ResDialog's fields by position alone, so their order here must
    // follow the struct's.
    out << "    {" << dialog.id << ", " << Language(dialog.language) << ", " << Hex(dialog.style)
        << ", " << Hex(dialog.exStyle) << ", " << dialog.x << ", " << dialog.y << ", " << dialog.cx
        << ", " << dialog.cy << ", " << Literal(dialog.caption) << ", " << Literal(dialog.fontFace)
        << ", " << dialog.pointSize << ", " << dialog.weight << ", " << int(dialog.italic) << ", "
        << int(dialog.charset) << ", " << (dialog.extended ? "true" : "false") << ", "
        << Array("kDialog" + std::to_string(d) + "Items", dialog.items.size()) << ", "
        << dialog.items.size() << "},\n";
  }
  out << "};\n\n";
}

void EmitStrings(const CompiledScript& script, std::ostream& out) {
  if (script.strings.empty()) return;
  out << "const ResString kStrings[] = {\n";
  for (const StringResource& s : script.strings) {
    out << "    {" << s.id << ", " << Language(s.language) << ", " << Literal(s.text) << "},\n";
  }
  out << "};\n\n";
}

void EmitIcons(const CompiledScript& script, std::ostream& out) {
  for (std::size_t i = 0; i < script.icons.size(); ++i) {
    const std::vector<unsigned char>& data = script.icons[i].data;
    out << "const unsigned char kIcon" << i << "Data[] = {";
    for (std::size_t k = 0; k < data.size(); ++k) {
      // int() makes the stream write a number; an unsigned char of 65 would come out as the letter
      // A. A new row starts at k = 0, 16, 32 and so on.
      out << (k % 16 ? " " : "\n    ") << int(data[k]) << ",";
    }
    out << "\n};\n\n";
  }
  if (script.icons.empty()) return;
  out << "const ResIcon kIcons[] = {\n";
  for (std::size_t i = 0; i < script.icons.size(); ++i) {
    const IconResource& icon = script.icons[i];
    out << "    {" << icon.id << ", " << Language(icon.language) << ", kIcon" << i << "Data, "
        << icon.data.size() << "u},\n";
  }
  out << "};\n\n";
}

void EmitVersion(const VersionResource& v, std::ostream& out) {
  if (!v.strings.empty()) {
    out << "const ResVersionString kVersionStrings[] = {\n";
    for (const VersionString& s : v.strings) {
      out << "    {" << Literal(s.key) << ", " << Literal(s.value) << "},\n";
    }
    out << "};\n\n";
  }
  // Taking the array by reference fixes its length at four. The longest result, four times 65535
  // with braces and separators, is 28 characters and fits the buffer.
  auto parts = [](const std::uint16_t(&p)[4]) {
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "{%u, %u, %u, %u}", p[0], p[1], p[2], p[3]);
    return std::string(buffer);
  };
  out << "const ResVersionInfo kVersion = {" << parts(v.fileVersion) << ", "
      << parts(v.productVersion) << ", " << Hex(v.fileFlagsMask) << ", " << Hex(v.fileFlags) << ", "
      << Hex(v.fileOS) << ", " << Hex(v.fileType) << ", " << Hex(v.fileSubtype) << ", "
      << Literal(v.stringBlock) << ", " << Array("kVersionStrings", v.strings.size()) << ", "
      << v.strings.size() << ", " << Language(v.translationLanguage) << ", "
      << v.translationCodePage << "};\n\n";
}

}  // namespace

void EmitModule(const CompiledScript& script, const std::string& scriptName, std::ostream& out) {
  out << "// Compiled from " << scriptName << " by rc; edit the script, not this file.\n"
      << "#include \"resdata.h\"\n\nnamespace {\n\n";
  EmitDialogs(script, out);
  EmitStrings(script, out);
  EmitIcons(script, out);
  if (script.version) EmitVersion(*script.version, out);
  if (script.manifest) {
    // The size counts the text's own bytes, not the characters of the escaped literal: a newline
    // counts as 1 though it is written as \012.
    out << "const ResManifest kManifest = {" << script.manifest->id << ", "
        << Language(script.manifest->language) << ", " << Literal(script.manifest->text) << ", "
        << script.manifest->text.size() << "u};\n\n";
  }
  // The conditions for nullptr here mirror those under which the definitions above were written.
  // The unnamed namespace lets several generated files, all using these same names, be linked into
  // one program.
  out << "const ResModule kModule = {" << Array("kDialogs", script.dialogs.size()) << ", "
      << script.dialogs.size() << ", " << Array("kStrings", script.strings.size()) << ", "
      << script.strings.size() << ", " << Array("kIcons", script.icons.size()) << ", "
      << script.icons.size() << ", " << (script.version ? "&kVersion" : "nullptr") << ", "
      << (script.manifest ? "&kManifest" : "nullptr") << "};\n\n"
      << "struct Registration {\n"
      << "  Registration() { RegisterResourceModule(&kModule); }\n"
      << "} registration;\n\n"
      << "}  // namespace\n";
}
