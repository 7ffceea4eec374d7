/*
 * Turns the tokens of a resource script into a CompiledScript by recursive descent, stopping at
 * the first problem with a ScriptError. Parse walks the statements, and the handlers read from the
 * shared cursor_ through small helpers that either consume what they expect or throw. Finished
 * resources collect in script_, while language_ holds the language later statements take and
 * defined_ catches duplicates. Dialogs are checked against icons only after the last statement,
 * since an icon may be defined after the dialog that shows it.
 */
#include "parser.h"

#include <algorithm>
#include <cctype>
#include <iterator>
#include <limits>
#include <set>

#include "files.h"
#include "icon_file.h"
#include "text.h"
#include "winuser.h"

namespace fs = std::filesystem;

namespace {

// Resource types the tool knows of but does not compile: refused by name
// rather than as unknown words.
const char* const kUnsupportedTypes[] = {
    "MENU",         "MENUEX",  "ACCELERATORS", "BITMAP",      "CURSOR",
    "RCDATA",       "TOOLBAR", "HTML",         "FONT",        "FONTDIR",
    "MESSAGETABLE", "DLGINIT", "DESIGNINFO",   "TEXTINCLUDE", "AFX_DIALOG_LAYOUT",
    "ANICURSOR",    "ANIICON", "DLGINCLUDE",   "PLUGPLAY",    "VXD"};
const char* const kSupportedTypes[] = {"DIALOG", "DIALOGEX", "ICON", "VERSIONINFO"};
const char* const kMemoryFlags[] = {"DISCARDABLE", "MOVEABLE",   "FIXED",  "PURE",     "IMPURE",
                                    "PRELOAD",     "LOADONCALL", "SHARED", "NONSHARED"};
const char* const kWindowClasses[] = {"BUTTON",  "EDIT",      "STATIC",
                                      "LISTBOX", "SCROLLBAR", "COMBOBOX"};
// A manifest has no type keyword here; it is written with this number as its type, as in 1 24
// "app.manifest".
const int kManifestType = 24;

template <std::size_t N>
bool IsOneOf(const Token& t, const char* const (&words)[N]) {
  return t.kind == TokenKind::Identifier && std::any_of(std::begin(words), std::end(words),
                                                        [&](const char* w) { return t.text == w; });
}

bool IsResourceType(const Token& t) {
  return t.kind == TokenKind::Number || IsOneOf(t, kSupportedTypes) ||
         IsOneOf(t, kUnsupportedTypes);
}

bool IsBeginToken(const Token& t) { return t.isWord("BEGIN") || t.isPunct("{"); }
bool IsEndToken(const Token& t) { return t.isWord("END") || t.isPunct("}"); }

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

std::string At(const SourceLocation& where) {
  return where.file + ":" + std::to_string(where.line);
}

const DWORD kVisibleChild = WS_CHILD | WS_VISIBLE;

// Every control statement but CONTROL brings its class and default styles.
struct ControlKind {
  const char* keyword;
  // Null marks CONTROL, whose class and style stand in the statement itself; Control tests for it
  // to choose the argument order.
  const char* windowClass;
  DWORD defaults;
};
const ControlKind kControlKinds[] = {
    {"PUSHBUTTON", "BUTTON", BS_PUSHBUTTON | WS_TABSTOP},
    {"DEFPUSHBUTTON", "BUTTON", BS_DEFPUSHBUTTON | WS_TABSTOP},
    {"EDITTEXT", "EDIT", ES_LEFT | WS_BORDER | WS_TABSTOP},
    {"LTEXT", "STATIC", SS_LEFT | WS_GROUP},
    {"ICON", "STATIC", SS_ICON},
    {"CONTROL", nullptr, 0},
};

}  // namespace

// cursor_ keeps a reference to tokens, so the vector must outlive the parser and stay unchanged.
// It must also hold at least its closing End token.
ScriptParser::ScriptParser(const std::vector<Token>& tokens, std::vector<fs::path> fileDirs)
    : cursor_(tokens), fileDirs_(std::move(fileDirs)) {}

CompiledScript ScriptParser::Parse() {
  while (!cursor_.atEnd()) {
    const Token& t = cursor_.peek();
    if (t.isWord("LANGUAGE")) {
      cursor_.next();
      // At top level LANGUAGE changes language_ itself and so holds for the statements after it,
      // until the next one.
      Language(language_);
    } else if (t.isWord("STRINGTABLE")) {
      cursor_.next();
      StringTable();
    } else {
      Resource();
    }
  }
  // A dialog's icon control must find its icon when the dialog is created.
  std::set<int> iconIds;
  // Only identifiers are compared, so an icon in any language satisfies the check. A
  // textResourceId of 0 means that the control names no icon.
  for (const IconResource& icon : script_.icons) iconIds.insert(icon.id);
  for (const DialogResource& dialog : script_.dialogs) {
    for (const DialogItemResource& item : dialog.items) {
      if (item.windowClass != "STATIC" || (item.style & SS_TYPEMASK) != SS_ICON || !item.textResourceId)
        continue;
      if (!iconIds.count(item.textResourceId)) {
        throw ScriptError(item.where, "icon " + std::to_string(item.textResourceId) +
                                          " shown by the control is not defined in the script");
      }
    }
  }
  // Moving the member out spares a copy of the icon data but leaves the parser spent, so Parse is
  // good for one call.
  return std::move(script_);
}

void ScriptParser::Resource() {
  const Token& first = cursor_.peek();
  // "NAME TYPE": an unknown NAME is an unknown identifier; anything else
  // starting with a word is a statement the tool does not know.
  const Token& second = cursor_.peek(1);
  // A type keyword in second place settles the matter. A number there is weaker evidence, so a
  // file name or a memory flag must follow it: APP 24 "app.manifest" names a resource, whereas FOO
  // 24, 5 is reported as unknown statement 'FOO'.
  bool namesResource =
      second.kind == TokenKind::Number
          ? cursor_.peek(2).kind == TokenKind::String || IsOneOf(cursor_.peek(2), kMemoryFlags)
          : IsResourceType(second);
  if (first.kind == TokenKind::Identifier && !namesResource) {
    throw ScriptError(first.where, "unknown statement '" + first.text + "'");
  }
  int id = Value<std::uint16_t>("resource identifier");
  if (id == 0) throw ScriptError(first.where, "resource identifier 0 is not allowed");
  const Token& type = cursor_.next();
  if (type.isWord("DIALOG") || type.isWord("DIALOGEX")) {
    Dialog(id, type);
  } else if (type.isWord("ICON")) {
    Icon(id, type);
  } else if (type.isWord("VERSIONINFO")) {
    Version(type);
  } else if (type.kind == TokenKind::Number && type.value == kManifestType) {
    Manifest(id, type);
  } else if (type.kind == TokenKind::Number) {
    throw ScriptError(type.where, "unsupported resource type " + type.text);
  } else if (IsOneOf(type, kUnsupportedTypes)) {
    throw ScriptError(type.where, "unsupported resource type '" + type.text + "'");
  } else if (type.kind == TokenKind::Identifier) {
    throw ScriptError(type.where, "unknown resource type '" + type.text + "'");
  } else {
    throw ScriptError(type.where, "expected a resource type but found " + Describe(type));
  }
}

void ScriptParser::Language(std::uint16_t& language) {
  auto primary = Value<std::uint16_t>("language");
  Comma("the language");
  auto sub = Value<std::uint16_t>("sublanguage");
  if (primary > 0x3FF || sub > 0x3F) {
    throw ScriptError(cursor_.peek().where, "language or sublanguage out of range");
  }
  // The platform's language identifier has the primary language in its low 10 bits and the
  // sublanguage in the 6 above, hence the limits 0x3FF and 0x3F. LANGUAGE 9, 1 gives 1 << 10 | 9 =
  // 0x409.
  language = static_cast<std::uint16_t>(sub << 10 | primary);
}

void ScriptParser::StringTable() {
  SkipMemoryFlags();
  // A copy, so that a LANGUAGE inside the statement applies to this table alone.
  std::uint16_t language = language_;
  if (cursor_.peek().isWord("LANGUAGE")) {
    cursor_.next();
    Language(language);
  }
  Token begin = Begin("STRINGTABLE");
  while (!AtEnd(begin, "STRINGTABLE")) {
    const Token& idToken = cursor_.peek();
    int id = Value<std::uint16_t>("string identifier");
    cursor_.accept(",");
    // A resource type where the text should stand means that the table was never closed and the
    // next resource, say 5 ICON "a.ico", was taken for a string. The error therefore points at the
    // table's BEGIN.
    if (cursor_.peek().kind == TokenKind::Identifier && IsResourceType(cursor_.peek())) {
      throw ScriptError(begin.where, "missing END of the STRINGTABLE begun here");
    }
    std::string text = Text("string");
    Define("string", id, language, idToken.where);
    script_.strings.push_back(StringResource{id, language, std::move(text)});
  }
}

// Reads the header statements in any order up to BEGIN, then one control after another until END.
// The dialog enters script_ only when it is complete.
void ScriptParser::Dialog(int id, const Token& type) {
  DialogResource dialog;
  dialog.id = id;
  dialog.language = language_;
  dialog.extended = type.text == "DIALOGEX";
  SkipMemoryFlags();
  dialog.x = Value<std::int16_t>("x");
  Comma("x");
  dialog.y = Value<std::int16_t>("y");
  Comma("y");
  dialog.cx = Value<std::int16_t>("width");
  Comma("width");
  dialog.cy = Value<std::int16_t>("height");
  if (cursor_.peek().isPunct(",")) {
    throw ScriptError(cursor_.peek().where, "a dialog's help identifier is not supported");
  }

  // Optional, so that STYLE 0 can be told from no STYLE at all, which gets the default below. A
  // repeated STYLE replaces the earlier one.
  std::optional<std::uint32_t> style;
  for (;;) {
    const Token& t = cursor_.peek();
    if (IsBeginToken(t) || t.kind == TokenKind::End) break;
    cursor_.next();
    if (t.isWord("STYLE")) {
      style = Style(0);
    } else if (t.isWord("EXSTYLE")) {
      dialog.exStyle = Style(0);
    } else if (t.isWord("CAPTION")) {
      dialog.caption = Text("caption");
    } else if (t.isWord("FONT")) {
      dialog.pointSize = Value<std::uint16_t>("font size");
      Comma("the font size");
      dialog.fontFace = Text("font face");
      dialog.charset = 1;  // DEFAULT_CHARSET, as the platform assumes when none is given
      if (cursor_.accept(",")) {
        if (!dialog.extended) {
          throw ScriptError(t.where, "FONT of a DIALOG takes only size and face; use DIALOGEX");
        }
        dialog.weight = Value<std::uint16_t>("font weight");
        Comma("the font weight");
        dialog.italic = Value<std::uint8_t>("font italic flag");
        if (cursor_.accept(",")) dialog.charset = Value<std::uint8_t>("font character set");
      }
    } else if (t.isWord("LANGUAGE")) {
      Language(dialog.language);
    } else if (t.isWord("MENU") || t.isWord("CLASS") || t.isWord("CHARACTERISTICS") ||
               t.isWord("VERSION")) {
      throw ScriptError(t.where, "'" + t.text + "' in a dialog is not supported");
    } else {
      throw ScriptError(t.where, "expected a dialog statement or BEGIN but found " + Describe(t));
    }
  }
  // Without STYLE the platform gives a dialog a bordered pop-up with a system
  // menu; FONT always implies DS_SETFONT.
  dialog.style =
      style ? *style : (WS_POPUP | WS_BORDER | WS_SYSMENU | (dialog.caption ? WS_CAPTION : 0));
  // Done after the loop, so that the bit is kept whichever of STYLE and FONT comes first.
  if (dialog.fontFace) dialog.style |= DS_SETFONT;

  Token begin = Begin("dialog");
  while (!AtEnd(begin, "dialog")) Control(dialog);

  // Registered only now, because a LANGUAGE among the header statements can change the key.
  Define("dialog", id, dialog.language, type.where);
  script_.dialogs.push_back(std::move(dialog));
}

// The argument order depends on the statement. CONTROL takes text, identifier, class, style,
// position, size and an optional extended style; the others take text, identifier, position and
// size, then an optional style and extended style. EDITTEXT has no text, and ICON may stop after
// y.
void ScriptParser::Control(DialogResource& dialog) {
  const Token keyword = cursor_.next();
  const ControlKind* kind = nullptr;
  for (const ControlKind& k : kControlKinds) {
    if (keyword.isWord(k.keyword)) kind = &k;
  }
  if (!kind) {
    // Tokens that begin a new top-level statement show that this dialog was never closed. In 7
    // ICON "a.ico" the number gives it away, in IDI_APP ICON "a.ico" the type keyword after the
    // name.
    if (keyword.isWord("LANGUAGE") || keyword.isWord("STRINGTABLE") ||
        keyword.kind == TokenKind::Number ||
        (cursor_.peek().kind == TokenKind::Identifier && IsResourceType(cursor_.peek()))) {
      throw ScriptError(keyword.where, "dialog has no END before " + Describe(keyword));
    }
    throw ScriptError(keyword.where, "unknown control statement " + Describe(keyword));
  }
  DialogItemResource item;
  item.where = keyword.where;
  bool isControl = kind->windowClass == nullptr;
  bool isIcon = keyword.text == "ICON";
  if (!keyword.isWord("EDITTEXT")) {
    const Token& text = cursor_.peek();
    if (text.kind == TokenKind::String) {
      if (isIcon) {
        throw ScriptError(text.where, "ICON needs the icon's numeric identifier, not a name");
      }
      item.text = Text("text");
    } else if (isIcon || isControl) {
      item.textResourceId = Value<std::uint16_t>("icon identifier");
    } else {
      item.text = Text("text");  // reports what stands there instead
    }
    Comma("the text");
  }
  item.id = Value<std::int32_t>("control identifier");
  Comma("the control identifier");
  // For LTEXT this makes WS_CHILD | WS_VISIBLE | WS_GROUP, 0x50020000. A style in the statement
  // works on top of it, so NOT WS_GROUP leaves 0x50000000.
  std::uint32_t defaults = kVisibleChild | kind->defaults;
  if (isControl) {
    const Token& cls = cursor_.next();
    if (cls.kind == TokenKind::String) {
      item.windowClass = DecodeText(cls);
      // The platform's class names ignore case; keep its own spelling.
      if (IsOneOf(Token{TokenKind::Identifier, Upper(item.windowClass), 0, {}}, kWindowClasses)) {
        item.windowClass = Upper(item.windowClass);
      }
    } else if (IsOneOf(cls, kWindowClasses)) {
      item.windowClass = cls.text;
    } else {
      throw ScriptError(cls.where, "expected a window class but found " + Describe(cls));
    }
    Comma("the window class");
    item.style = Style(defaults);
    Comma("the style");
  } else {
    item.windowClass = kind->windowClass;
    item.style = defaults;
  }
  item.x = Value<std::int16_t>("x");
  Comma("x");
  item.y = Value<std::int16_t>("y");
  // ICON may leave out its size, and the comma after y decides. Without it no style can follow
  // either, since a style comes after the size.
  bool sized = !isIcon || cursor_.peek().isPunct(",");
  if (sized) {
    Comma("y");
    item.cx = Value<std::int16_t>("width");
    Comma("width");
    item.cy = Value<std::int16_t>("height");
  }
  if (isControl) {
    if (cursor_.accept(",")) item.exStyle = Style(0);
  } else if (sized && cursor_.accept(",")) {
    item.style = Style(defaults);
    if (cursor_.accept(",")) item.exStyle = Style(0);
  }
  // Left alone, the comma would reach the next Control call and be reported as an unknown control
  // statement.
  if (cursor_.peek().isPunct(",")) {
    throw ScriptError(cursor_.peek().where, "too many arguments to " + keyword.text);
  }
  dialog.items.push_back(std::move(item));
}

void ScriptParser::Icon(int id, const Token& type) {
  SkipMemoryFlags();
  const Token& name = StringLiteral("icon file name");
  std::vector<unsigned char> data = ReadFile(name, "icon");
  std::string problem = CheckIconFile(data);
  if (!problem.empty()) {
    throw ScriptError(name.where,
                      "'" + DecodePath(name) + "' is not a valid icon file: " + problem);
  }
  Define("icon", id, language_, type.where);
  script_.icons.push_back(IconResource{id, language_, std::move(data)});
}

void ScriptParser::Manifest(int id, const Token& type) {
  SkipMemoryFlags();
  const Token& name = StringLiteral("manifest file name");
  // One manifest per script, whatever its identifier or language, so there is no need for Define
  // here.
  if (script_.manifest) throw ScriptError(type.where, "the script has a manifest already");
  std::vector<unsigned char> data = ReadFile(name, "manifest");
  // A manifest is text. A zero byte betrays a binary file or UTF-16, where the letter A is stored
  // as 41 00 or 00 41.
  if (std::find(data.begin(), data.end(), 0) != data.end()) {
    throw ScriptError(name.where, "manifest '" + DecodePath(name) + "' holds a zero byte");
  }
  script_.manifest = ManifestResource{id, language_, std::string(data.begin(), data.end())};
}

// The fixed values come first, in any order, then the nested blocks: StringFileInfo for the
// strings and VarFileInfo for the translation. All of it gathers in a local that moves into
// script_ at the end, so script_.version is set only by a complete statement.
void ScriptParser::Version(const Token& type) {
  if (script_.version) throw ScriptError(type.where, "the script has a VERSIONINFO already");
  VersionResource version;
  for (;;) {
    const Token& t = cursor_.peek();
    if (IsBeginToken(t) || t.kind == TokenKind::End) break;
    cursor_.next();
    if (t.isWord("FILEVERSION")) {
      VersionNumbers(version.fileVersion);
    } else if (t.isWord("PRODUCTVERSION")) {
      VersionNumbers(version.productVersion);
    } else if (t.isWord("FILEFLAGSMASK")) {
      version.fileFlagsMask = Value<std::uint32_t>("FILEFLAGSMASK");
    } else if (t.isWord("FILEFLAGS")) {
      version.fileFlags = Value<std::uint32_t>("FILEFLAGS");
    } else if (t.isWord("FILEOS")) {
      version.fileOS = Value<std::uint32_t>("FILEOS");
    } else if (t.isWord("FILETYPE")) {
      version.fileType = Value<std::uint32_t>("FILETYPE");
    } else if (t.isWord("FILESUBTYPE")) {
      version.fileSubtype = Value<std::uint32_t>("FILESUBTYPE");
    } else {
      throw ScriptError(t.where,
                        "expected a VERSIONINFO statement or BEGIN but found " + Describe(t));
    }
  }
  Token begin = Begin("VERSIONINFO");
  while (!AtEnd(begin, "VERSIONINFO")) {
    Keyword("BLOCK");
    const Token& name = StringLiteral("block name");
    // Block names match in any case, unlike "Translation" in VersionVarBlock, which must be
    // spelled exactly.
    std::string kind = Upper(DecodePath(name));
    if (kind == "STRINGFILEINFO") {
      VersionStringBlock(version);
    } else if (kind == "VARFILEINFO") {
      VersionVarBlock(version);
    } else {
      throw ScriptError(name.where, "unknown version block \"" + name.text + "\"");
    }
  }
  script_.version = std::move(version);
}

void ScriptParser::VersionStringBlock(VersionResource& version) {
  Token outer = Begin("StringFileInfo block");
  while (!AtEnd(outer, "StringFileInfo block")) {
    Keyword("BLOCK");
    const Token& name = StringLiteral("string block name");
    std::string id = DecodePath(name);
    // The name is a language and a code page in four hex digits each: "040904B0" is language 0x409
    // with code page 0x4B0, that is 1200. It is kept as text and not compared with the Translation
    // value.
    if (id.size() != 8 || !std::all_of(id.begin(), id.end(), [](char c) {
          return std::isxdigit(static_cast<unsigned char>(c));
        })) {
      throw ScriptError(name.where,
                        "string block name must be 8 hex digits (language and code page)");
    }
    if (version.stringBlock) {
      throw ScriptError(name.where, "only one string block is supported");
    }
    version.stringBlock = id;
    std::set<std::string> keys;
    Token inner = Begin("string block");
    while (!AtEnd(inner, "string block")) {
      const Token& value = Keyword("VALUE");
      VersionString entry;
      entry.key = Text("value name");
      Comma("the value name");
      entry.value = Text("value");
      if (!keys.insert(entry.key).second) {
        throw ScriptError(value.where, "version value \"" + entry.key + "\" given twice");
      }
      version.strings.push_back(std::move(entry));
    }
  }
}

void ScriptParser::VersionVarBlock(VersionResource& version) {
  Token begin = Begin("VarFileInfo block");
  // An empty block is accepted and leaves the translation fields as they were.
  bool seen = false;
  while (!AtEnd(begin, "VarFileInfo block")) {
    const Token& value = Keyword("VALUE");
    const Token& name = StringLiteral("value name");
    if (DecodePath(name) != "Translation") {
      throw ScriptError(name.where, "unknown VarFileInfo value \"" + name.text + "\"");
    }
    if (seen) throw ScriptError(value.where, "only one Translation is supported");
    seen = true;
    Comma("\"Translation\"");
    version.translationLanguage = Value<std::uint16_t>("translation language");
    Comma("the translation language");
    version.translationCodePage = Value<std::uint16_t>("translation code page");
    if (cursor_.peek().isPunct(",")) {
      throw ScriptError(cursor_.peek().where, "only one translation pair is supported");
    }
  }
}

// Reads one to four numbers separated by commas. FILEVERSION 1, 2 sets parts[0] and parts[1] and
// leaves the other two as they were. Running off the end of the loop means that a comma followed
// the fourth number.
void ScriptParser::VersionNumbers(std::uint16_t (&parts)[4]) {
  for (int i = 0; i < 4; ++i) {
    parts[i] = Value<std::uint16_t>("version number");
    if (!cursor_.accept(",")) return;
  }
  throw ScriptError(cursor_.peek().where, "a version has at most four numbers");
}

// The platform keeps one resource of a kind per identifier and language.
void ScriptParser::Define(const char* kind, int id, std::uint16_t language,
                          const SourceLocation& where) {
  // The kind is part of the key, so string 5 and dialog 5 can stand side by side, as can string 5
  // in two languages. emplace does not overwrite, so for a taken key first is the earlier
  // definition.
  std::string key = std::string(kind) + " " + std::to_string(id) + " " + std::to_string(language);
  auto [first, added] = defined_.emplace(std::move(key), where);
  if (!added) {
    throw ScriptError(where, std::string(kind) + " " + std::to_string(id) + " already defined at " +
                                 At(first->second));
  }
}

std::int64_t ScriptParser::Expression() {
  return ParseExpression(cursor_, UnknownIdentifiers::AreErrors);
}

// The platform's style arithmetic: starting from the statement's defaults,
// each '|' (or '+') term sets its bits and each NOT term clears them, left
// to right.
std::uint32_t ScriptParser::Style(std::uint32_t defaults) {
  const Token& first = cursor_.peek();
  std::int64_t style = defaults;
  do {
    if (cursor_.peek().isWord("NOT")) {
      cursor_.next();
      // NOT binds to a single operand: in NOT WS_VISIBLE | WS_TABSTOP only WS_VISIBLE is cleared,
      // and WS_TABSTOP is set.
      style &= ~ParseUnary(cursor_, UnknownIdentifiers::AreErrors);
    } else {
      // ParseTerm leaves '|' and '+' to this loop. '+' therefore joins bits and does not add:
      // 0x10000 + 0x10000 stays 0x10000.
      style |= ParseTerm(cursor_, UnknownIdentifiers::AreErrors);
    }
  } while (cursor_.accept("|") || cursor_.accept("+"));
  return Fitting<std::uint32_t>(style, first, "style");
}

// Values may be written signed or unsigned as long as their bits fit
// (0xFFFFFFFF and -1 are the same DWORD).
template <typename T>
T ScriptParser::Fitting(std::int64_t value, const Token& where, const char* what) {
  using Signed = std::make_signed_t<T>;
  using Unsigned = std::make_unsigned_t<T>;
  std::int64_t low = std::numeric_limits<Signed>::min();
  std::int64_t high = std::numeric_limits<Unsigned>::max();
  if (std::is_signed_v<T>) high = std::numeric_limits<Signed>::max();
  if (std::is_unsigned_v<T>) low = 0;
  // Only the 32-bit types accept both readings, -2147483648 to 4294967295. The narrower ones keep
  // their own range: 0 to 65535 for std::uint16_t, -32768 to 32767 for std::int16_t.
  if (std::is_same_v<T, std::uint32_t> || std::is_same_v<T, std::int32_t>) {
    low = std::numeric_limits<std::int32_t>::min();
    high = std::numeric_limits<std::uint32_t>::max();
  }
  if (value < low || value > high) {
    throw ScriptError(where.where,
                      std::string(what) + " " + std::to_string(value) + " is out of range");
  }
  // For a 32-bit T the cast may change the sign but keeps the bits: 4294967295 becomes -1 as
  // std::int32_t.
  return static_cast<T>(value);
}

template <typename T>
T ScriptParser::Value(const char* what) {
  Token first = cursor_.peek();
  // None of these can start a number. Caught here, the message names the missing argument, such as
  // the width, which the expression parser does not know.
  if (first.kind == TokenKind::End || first.kind == TokenKind::String || first.isPunct(",")) {
    throw ScriptError(first.where,
                      std::string("expected ") + what + " but found " + Describe(first));
  }
  return Fitting<T>(Expression(), first, what);
}

const Token& ScriptParser::Keyword(const char* word) {
  const Token& t = cursor_.next();
  if (!t.isWord(word)) {
    throw ScriptError(t.where, std::string("expected ") + word + " but found " + Describe(t));
  }
  return t;
}

const Token& ScriptParser::StringLiteral(const char* what) {
  const Token& t = cursor_.next();
  if (t.kind != TokenKind::String) {
    throw ScriptError(t.where,
                      std::string("expected ") + what + " in quotes but found " + Describe(t));
  }
  return t;
}

std::string ScriptParser::Text(const char* what) { return DecodeText(StringLiteral(what)); }

void ScriptParser::Comma(const char* after) {
  if (!cursor_.accept(",")) {
    throw ScriptError(cursor_.peek().where, std::string("expected ',' after ") + after +
                                                " but found " + Describe(cursor_.peek()));
  }
}

// The opening token is returned by value for AtEnd, which needs its location if the END is
// missing. BEGIN and { are interchangeable, and either may be closed by END or }.
Token ScriptParser::Begin(const char* what) {
  Token t = cursor_.next();
  if (!IsBeginToken(t)) {
    throw ScriptError(t.where,
                      std::string("expected BEGIN of the ") + what + " but found " + Describe(t));
  }
  return t;
}

// True, and past it, at the END that closes begin.
bool ScriptParser::AtEnd(const Token& begin, const char* what) {
  if (cursor_.peek().kind == TokenKind::End) {
    throw ScriptError(begin.where, std::string("missing END of the ") + what + " begun here");
  }
  if (!IsEndToken(cursor_.peek())) return false;
  cursor_.next();
  return true;
}

// Memory flags are read and dropped; none of them reaches the compiled resource.
void ScriptParser::SkipMemoryFlags() {
  while (IsOneOf(cursor_.peek(), kMemoryFlags)) cursor_.next();
}

std::vector<unsigned char> ScriptParser::ReadFile(const Token& name, const char* what) {
  std::string path = DecodePath(name);
  // The search starts in the folder of the script the token came from, so a file named in an
  // included script is looked for next to that script before fileDirs_ is tried.
  fs::path found = FindFile(path, fs::path(name.where.file), fileDirs_);
  if (found.empty()) {
    throw ScriptError(name.where, std::string("cannot find ") + what + " file '" + path + "'");
  }
  std::string contents;
  std::string problem = ReadWholeFile(found, contents);
  if (!problem.empty()) {
    throw ScriptError(name.where,
                      std::string("cannot read ") + what + " file '" + path + "': " + problem);
  }
  // Listed only after a successful read; main writes this list into the depfile, so that a changed
  // icon or manifest triggers a rebuild.
  filesRead_.push_back(found);
  return std::vector<unsigned char>(contents.begin(), contents.end());
}
