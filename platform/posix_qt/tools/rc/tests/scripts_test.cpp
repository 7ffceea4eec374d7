// rc run on small scripts: the good ones must give the expected data, the
// bad ones must stop the build with "file:line: problem", exit status 1 and
// no output file, stale or new.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

// A minimal dialog around one control statement, which stands on line 3.
std::string DialogWith(const std::string& control) {
  return "100 DIALOGEX 0, 0, 100, 50\nBEGIN\n" + control + "\nEND\n";
}

std::string Repeat(const std::string& piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

// prefix followed by the number i, as in "M12".
std::string Numbered(const char* prefix, int i) {
  std::string name = prefix;
  name += std::to_string(i);
  return name;
}

// "#define <name><i> <body>", appended to out.
void AppendDefine(std::string& out, const char* name, int i, const std::string& body) {
  out.append("#define ").append(Numbered(name, i)).append(" ").append(body).append("\n");
}

// n definitions, each naming the next: M0 expands through n macros.
std::string MacroChain(int n) {
  std::string out;
  for (int i = 0; i < n; ++i) AppendDefine(out, "M", i, Numbered("M", i + 1));
  AppendDefine(out, "M", n, "1");
  return out;
}

// A0 is `first`; every further definition is the one before twice, so A<n-1>
// stands for 2^(n-1) copies.
std::string MacroDoubling(const std::string& first, int n) {
  std::string out;
  AppendDefine(out, "A", 0, first);
  for (int i = 1; i < n; ++i) {
    std::string prev = Numbered("A", i - 1);
    AppendDefine(out, "A", i, prev + " " + prev);
  }
  return out;
}

// h0.h .. h<n-1>.h, each but the last including the next one twice.
std::map<std::string, std::string> HeadersIncludingTwice(int n) {
  std::map<std::string, std::string> files;
  for (int i = 0; i < n; ++i) {
    std::string next = "#include \"" + Numbered("h", i + 1) + ".h\"\n";
    files[Numbered("h", i) + ".h"] = i + 1 < n ? next + next : "#define LAST 1\n";
  }
  return files;
}

// An .ico header (reserved, type, count) and one directory entry whose
// image has the given size and offset; the file holds `total` bytes.
std::string Icon(int reserved, int type, int count, unsigned size, unsigned offset,
                 std::size_t total) {
  std::string data(total, '\0');
  auto put = [&](std::size_t at, unsigned value, int bytes) {
    // Writes the value low byte first, as the icon format stores it. The bound on at + i lets
    // total be smaller than the header, so a file can be cut off anywhere.
    for (int i = 0; i < bytes && at + i < data.size(); ++i) data[at + i] = char(value >> 8 * i);
  };
  put(0, reserved, 2);
  put(2, type, 2);
  put(4, count, 2);
  // The header takes 6 bytes and the entry 16, with the image's size at byte 8 of the entry and
  // its offset at byte 12. The first free byte is therefore 22, which the cases use as the offset;
  // a total of 23 then leaves room for a one-byte image.
  put(6 + 8, size, 4);
  put(6 + 12, offset, 4);
  return data;
}

// The file, line and message together describe the expected diagnostic. The message is only
// searched for as a part of the output, while file and line must match exactly at its start.
struct BadScript {
  const char* name;
  std::string script;                         // written as main.rc
  std::map<std::string, std::string> others;  // further files next to it
  std::string file;                           // where the error is, "main.rc" unless included
  int line;
  std::string message;                        // a part of what rc must say
};

// Owns a fresh temporary directory for one run of rc and removes it with everything in it at the
// end of the test. Each test makes its own, so tests running side by side do not see each other's
// main.rc or output.
class Workspace {
 public:
  Workspace() {
    // mkdtemp overwrites the six X characters with the name it chose, so it needs a writable
    // buffer that outlives the call.
    std::string pattern = (fs::temp_directory_path() / "rc-test-XXXXXX").string();
    dir_ = mkdtemp(pattern.data());
  }
  ~Workspace() {
    // The overload with an error code does not report a failed removal by throwing, which inside a
    // destructor would end the whole test program.
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  const fs::path& dir() const { return dir_; }
  void Write(const std::string& name, const std::string& content) const {
    std::ofstream(dir_ / name, std::ios::binary) << content;
  }
  // main.rc and the files next to it.
  void WriteScript(const std::string& script,
                   const std::map<std::string, std::string>& others) const {
    Write("main.rc", script);
    for (const auto& [name, content] : others) Write(name, content);
  }
  // A file that does not exist reads as an empty string, so callers check the exit status or the
  // content rather than rely on an error from here.
  std::string Read(const std::string& name) const {
    std::ifstream in(dir_ / name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // Runs rc on main.rc; returns its exit status and fills err with stderr.
  int Compile(std::string& err) const {
    // Bounded, so that a fault that makes rc run away fails the test.
    std::string command = std::string("timeout -s KILL 60 '") + RC_PATH + "' -I '" + RC_PLATFORM_INCLUDE +
                          "' -I '" + RC_CLASSLIB_INCLUDE + "' --depfile '" + (dir_ / "out.cpp.d").string() + "' -o '" +
                          (dir_ / "out.cpp").string() + "' '" + (dir_ / "main.rc").string() +
                          "' 2>'" + (dir_ / "stderr").string() + "'";
    // system returns a wait status, not an exit status, hence the two macros. A run killed by the
    // time limit gives neither 0 nor 1, so it fails the tests for good and for bad scripts alike.
    int status = std::system(command.c_str());
    err = Read("stderr");
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  fs::path dir_;
};

// gtest finds this by the type of its argument and prints the case's name; otherwise it would dump
// the bytes of the struct. It has to stay in the same namespace as BadScript.
void PrintTo(const BadScript& bad, std::ostream* os) { *os << bad.name; }

class BadScriptTest : public testing::TestWithParam<BadScript> {};

TEST_P(BadScriptTest, FailsWithFileLineAndProblem) {
  const BadScript& bad = GetParam();
  Workspace workspace;
  workspace.WriteScript(bad.script, bad.others);
  // Left over from an earlier good run: must not survive this one.
  workspace.Write("out.cpp", "stale");
  workspace.Write("out.cpp.d", "stale");

  std::string err;
  EXPECT_EQ(workspace.Compile(err), 1);
  // The path is spelled in full because rc is given the full path of main.rc and names files that
  // way in its messages.
  std::string where = (workspace.dir() / (bad.file.empty() ? "main.rc" : bad.file)).string() +
                      ":" + std::to_string(bad.line) + ": ";
  // rfind with position 0 can match only at the very start, so this tests for a prefix: nothing
  // may be printed ahead of the location.
  EXPECT_EQ(err.rfind(where, 0), 0u) << "stderr: " << err << "expected to start with " << where;
  EXPECT_NE(err.find(bad.message), std::string::npos) << "stderr: " << err;
  // Goes by the start of the name rather than by a list of files, so it catches the depfile and
  // any temporary file named after the output too.
  for (const auto& entry : fs::directory_iterator(workspace.dir())) {
    EXPECT_NE(entry.path().filename().string().rfind("out.cpp", 0), 0u)
        << entry.path() << " left behind";
  }
}

const BadScript kBadScripts[] = {
    // Names and numbers.
    {"UnknownResourceIdentifier", "IDD_NOWHERE DIALOGEX 0, 0, 10, 10\nBEGIN\nEND\n", {}, "", 1,
     "unknown identifier 'IDD_NOWHERE'"},
    {"UnknownStyleIdentifier", DialogWith("PUSHBUTTON \"a\", 1, 1, 1, 1, 1, WS_NOSUCH"), {}, "", 3,
     "unknown identifier 'WS_NOSUCH'"},
    {"BadNumber", "100 DIALOGEX 0, 0, 10, 12abc\nBEGIN\nEND\n", {}, "", 1, "bad number '12abc'"},
    {"HexWithoutDigits", DialogWith("LTEXT \"a\", 0x, 1, 1, 1, 1"), {}, "", 3, "bad number '0x'"},
    {"CoordinateOutOfRange", "100 DIALOGEX 0, 0, 70000, 10\nBEGIN\nEND\n", {}, "", 1,
     "width 70000 is out of range"},
    {"DivisionByZero", DialogWith("LTEXT \"a\", 1, 10 / 0, 1, 1, 1"), {}, "", 3,
     "division by zero"},
    {"ResourceIdentifierZero", "0 DIALOGEX 0, 0, 10, 10\nBEGIN\nEND\n", {}, "", 1,
     "identifier 0"},

    // Statement structure.
    {"UnknownStatement", "\n\nBOGUS 1, 2\n", {}, "", 3, "unknown statement 'BOGUS'"},
    {"LineCountedAcrossCrlfAndComments", "/* one\r\n two */\r\n\\\r\n\r\nBOGUS\r\n", {}, "", 5,
     "unknown statement 'BOGUS'"},
    {"UnknownControlStatement", DialogWith("RTEXT \"a\", 1, 1, 1, 1, 1"), {}, "", 3,
     "unknown control statement 'RTEXT'"},
    {"UnsupportedResourceType", "1 MENU\nBEGIN\nEND\n", {}, "", 1,
     "unsupported resource type 'MENU'"},
    {"MissingEndAtEndOfFile", "100 DIALOGEX 0, 0, 10, 10\nBEGIN\n  LTEXT \"a\", 1, 1, 1, 1, 1\n",
     {}, "", 2, "missing END"},
    {"MissingEndBeforeNextResource",
     "100 DIALOGEX 0, 0, 10, 10\nBEGIN\n  LTEXT \"a\", 1, 1, 1, 1, 1\n"
     "101 DIALOGEX 0, 0, 10, 10\nBEGIN\nEND\n",
     {}, "", 4, "no END"},
    {"MissingEndOfStringTable", "STRINGTABLE\nBEGIN\n  1 \"a\"\n", {}, "", 2, "missing END"},
    {"MissingComma", DialogWith("PUSHBUTTON \"a\" 1, 1, 1, 1, 1"), {}, "", 3, "expected ','"},
    {"TooManyArguments", DialogWith("LTEXT \"a\", 1, 1, 1, 1, 1, 0, 0, 5"), {}, "", 3,
     "too many arguments to LTEXT"},
    {"TextNotQuoted", DialogWith("PUSHBUTTON Start, 1, 1, 1, 1, 1"), {}, "", 3,
     "expected text in quotes but found 'Start'"},
    {"FontArgumentsOnPlainDialog", "100 DIALOG 0, 0, 10, 10\nFONT 8, \"MS Shell Dlg\", 0, 0\n"
     "BEGIN\nEND\n", {}, "", 2, "use DIALOGEX"},

    // Duplicates.
    {"DuplicateDialog",
     "100 DIALOGEX 0, 0, 10, 10\nBEGIN\nEND\n100 DIALOGEX 0, 0, 10, 10\nBEGIN\nEND\n", {}, "", 4,
     "dialog 100 already defined at "},
    {"DuplicateString", "STRINGTABLE\nBEGIN\n  7 \"a\"\n  7 \"b\"\nEND\n", {}, "", 4,
     "string 7 already defined"},
    {"SecondManifest", "1 24 \"a.manifest\"\n2 24 \"a.manifest\"\n", {{"a.manifest", "<x/>"}},
     "", 2, "manifest already"},
    {"RedefinedMacro", "#define A 1\n#define A 2\n", {}, "", 2, "'A' redefined"},

    // Strings.
    {"UnterminatedString", "STRINGTABLE\nBEGIN\n  1 \"abc\nEND\n", {}, "", 3,
     "unterminated string"},
    {"UnknownEscape", "STRINGTABLE\nBEGIN\n  1 \"a\\qb\"\nEND\n", {}, "", 3, "unknown escape"},
    {"CharacterOutsideCp1250", "STRINGTABLE\nBEGIN\n  1 \"\xE6\x97\xA5\"\nEND\n", {}, "", 3,
     "U+65E5 cannot be written in code page 1250"},
    {"InvalidUtf8", "STRINGTABLE\nBEGIN\n  1 \"a\xFF\"\nEND\n", {}, "", 3, "not valid UTF-8"},

    // Files.
    {"MissingIconFile", "\n1 ICON \"nothere.ico\"\n", {}, "", 2,
     "cannot find icon file 'nothere.ico'"},
    {"MissingManifestFile", "1 24 \"nothere.manifest\"\n", {}, "", 1,
     "cannot find manifest file"},
    {"MissingInclude", "#include \"nothere.h\"\n", {}, "", 1,
     "cannot find included file 'nothere.h'"},
    {"IconWithWrongType", "1 ICON \"bad.ico\"\n", {{"bad.ico", Icon(0, 2, 1, 1, 22, 23)}}, "", 1,
     "not a valid icon file"},
    {"IconWithReservedSet", "1 ICON \"bad.ico\"\n", {{"bad.ico", Icon(1, 1, 1, 1, 22, 23)}}, "",
     1, "not a valid icon file"},
    {"IconWithoutImages", "1 ICON \"bad.ico\"\n", {{"bad.ico", Icon(0, 1, 0, 1, 22, 23)}}, "", 1,
     "holds no images"},
    {"IconDirectoryTruncated", "1 ICON \"bad.ico\"\n", {{"bad.ico", Icon(0, 1, 2, 1, 22, 23)}}, "",
     1, "directory runs past the end"},
    {"IconImageOutsideFile", "1 ICON \"bad.ico\"\n", {{"bad.ico", Icon(0, 1, 1, 100, 22, 40)}},
     "", 1, "image 1 lies outside the file"},
    {"IconControlWithoutIcon", DialogWith("ICON 128, -1, 1, 1"), {}, "", 3,
     "icon 128 shown by the control is not defined"},

    // Preprocessor.
    {"IfWithoutEndif", "\n#ifdef X\n1 ICON \"a.ico\"\n", {}, "", 2, "#if without #endif"},
    {"ElseWithoutIf", "#else\n", {}, "", 1, "#else without #if"},
    {"ElifAfterElse", "#if 1\n#else\n#elif 1\n#endif\n", {}, "", 3, "#elif after #else"},
    {"ErrorDirective", "#if !defined(NEEDED)\n#error NEEDED is not set\n#endif\n", {}, "", 2,
     "NEEDED is not set"},
    {"UnterminatedComment", "\n/* never closed\n\n", {}, "", 2, "unterminated comment"},
    {"UnsupportedCodePage", "#pragma code_page(65001)\n", {}, "", 1, "unsupported code page"},
    {"FunctionLikeMacroInScript", "#define F(x) x\n", {}, "", 1, "function-like macro"},
    {"UnknownDirective", "#import \"x\"\n", {}, "", 1, "unknown directive '#import'"},
    {"ErrorInIncludedScript", "#include \"part.rc\"\n",
     {{"part.rc", "// dialogs\n100 DIALOGEX 0, 0, 10, 1x\n"}}, "part.rc", 2, "bad number '1x'"},
    {"HeaderDefinitionUsedInScript", "#include \"res.h\"\nX DIALOGEX 0, 0, 10, 10\n",
     {{"res.h", "// ids\n#define X 12q\n#define PI 3.14\n"}}, "", 2, "res.h:2 has bad number"},
    {"IncludeCycle", "#include \"loop.rc\"\n", {{"loop.rc", "#include \"loop.rc\"\n"}}, "loop.rc",
     1, "nested too deeply"},

    // Bounds: nesting, expansion and files read stop the script before they
    // exhaust the stack, the memory or the time.
    {"DeepParentheses", "#if " + Repeat("(", 3500) + "1" + Repeat(")", 3500) + "\n#endif\n", {}, "",
     1, "expression nested too deeply"},
    {"LongConditionalChain", "#if " + Repeat("0 ? 1 : ", 100000) + "1\n#endif\n", {}, "", 1,
     "expression nested too deeply"},
    {"DeepUnaryOperators", DialogWith("LTEXT \"a\", 1, " + Repeat("- ", 5000) + "1, 1, 1, 1"), {},
     "", 3, "expression nested too deeply"},
    {"LongMacroChain", MacroChain(30000) + "#if M0\n#endif\n", {}, "", 30002,
     "macro expansion nested too deeply"},
    {"MacroExpandingToTooMuch", MacroDoubling("x", 40) + "#if A39\n#endif\n", {}, "", 41,
     "macro expansion too large"},
    {"EmptyMacrosExpandingTooOften", MacroDoubling("", 40) + "STRINGTABLE { 1 \"a\" A39 }\n", {},
     "", 41, "macro expansion too large"},
    {"HeadersIncludedExponentially", "#include \"h0.h\"\n", HeadersIncludingTwice(30), "h27.h", 1,
     "too many files read"},
    {"OneHeaderIncludedTooOften", Repeat("#include \"a.h\"\n", 1001), {{"a.h", "#define A 1\n"}},
     "", 1000, "too many files read"},

    // Arithmetic: every result must fit in 64 bits, and nothing traps.
    {"ShiftIntoTheSign", "#if (1 << 63) / -1\n#endif\n", {}, "", 1, "value out of range: 1 << 63"},
    {"ShiftByTooMuch", "#if 1 << 64\n#endif\n", {}, "", 1, "value out of range: 1 << 64"},
    {"ShiftByNegative", "#if 1 >> -1\n#endif\n", {}, "", 1, "value out of range: 1 >> -1"},
    {"SmallestDividedByMinusOne", "#if (-2147483648 * 2147483648 * 2) / -1\n#endif\n", {}, "", 1,
     "value out of range: -9223372036854775808 / -1"},
    {"SmallestModuloMinusOne", "#if (-2147483648 * 2147483648 * 2) % -1\n#endif\n", {}, "", 1,
     "value out of range: -9223372036854775808 % -1"},
    {"SmallestNegated", "#if -(-2147483648 * 2147483648 * 2)\n#endif\n", {}, "", 1,
     "value out of range: -(-9223372036854775808)"},
    {"ProductOverflowsAsCoordinate",
     "100 DIALOGEX 0, 0, 0x10000*0x10000*0x10000*0x10000 + 5, 10\nBEGIN\nEND\n", {}, "", 1,
     "value out of range: 281474976710656 * 65536"},
    {"SumOverflowsFromProducts",
     "#if 0x40000000 * 0x40000000 * 4 + 0x40000000 * 0x40000000 * 4\n#endif\n", {}, "", 1,
     "value out of range: 4611686018427387904 + 4611686018427387904"},
    {"DifferenceOverflows", "#if -(0x40000000 * 0x40000000 * 4) - 0x40000000 * 0x40000000 * 4 - 1\n"
     "#endif\n", {}, "", 1, "value out of range: -9223372036854775808 - 1"},

    // Files that cannot be read are reported where the script names them.
    {"IncludeReadError", "\n#include \"/proc/self/mem\"\n", {}, "", 2,
     "cannot read '/proc/self/mem'"},
    {"IconReadError", "\n1 ICON \"/proc/self/mem\"\n", {}, "", 2,
     "cannot read icon file '/proc/self/mem'"},
    {"ManifestReadError", "1 24 \"/proc/self/mem\"\n", {}, "", 1,
     "cannot read manifest file '/proc/self/mem'"},
    {"DuplicateAfterManyStrings",
     [] {
       std::string script = "STRINGTABLE\nBEGIN\n";
       for (int i = 1; i <= 60000; ++i) script += std::to_string(i) + " \"s\"\n";
       return script + "17 \"again\"\nEND\n";
     }(),
     {}, "", 60003, "string 17 already defined at "},
};

// The last argument names each test after its case instead of its index. gtest allows only
// letters, digits and underscores there, and a name may not occur twice in the table.
INSTANTIATE_TEST_SUITE_P(Rc, BadScriptTest, testing::ValuesIn(kBadScripts),
                         [](const auto& info) { return std::string(info.param.name); });

// Scripts that must compile, each with a piece of the C++ rc must write
// for it: the corners of the preprocessor that the module test leaves out.
struct GoodScript {
  const char* name;
  std::string script;
  std::map<std::string, std::string> others;
  // Searched for as plain text in out.cpp, so it depends on the exact spacing and number format
  // that rc writes.
  std::string emitted;
};

void PrintTo(const GoodScript& good, std::ostream* os) { *os << good.name; }

class GoodScriptTest : public testing::TestWithParam<GoodScript> {};

TEST_P(GoodScriptTest, CompilesToTheExpectedData) {
  const GoodScript& good = GetParam();
  Workspace workspace;
  workspace.WriteScript(good.script, good.others);
  std::string err;
  // An assertion, since there is no output worth searching after a failed run; the message shows
  // what rc printed.
  ASSERT_EQ(workspace.Compile(err), 0) << err;
  // Success must also be silent: a warning on stderr fails the test.
  EXPECT_EQ(err, "");
  std::string out = workspace.Read("out.cpp");
  EXPECT_NE(out.find(good.emitted), std::string::npos) << out;
}

// A dialog row is emitted as id, language, style, extended style, x, y, width, height and caption.
// Without a STYLE line the style is WS_POPUP | WS_CAPTION | WS_SYSMENU: 0x80000000 + 0x00C00000 +
// 0x00080000 = 0x80C80000. In NestingAndArithmeticWithinTheBounds M0 expands to 1, so the width is
// 1 + 9 = 10, and -1 << 4 gives the height -16. In LanguageFromNumbers the LANGUAGE inside the
// first table covers that table only, and the second is back at 0x041B.
const GoodScript kGoodScripts[] = {
    {"ByteOrderMarkAndCrlf",
     "\xEF\xBB\xBF" "100 DIALOGEX 0, 0, 10, 10\r\nCAPTION \"A\"\r\nBEGIN\r\nEND\r\n", {},
     "{100, 0x0000, 0x80C80000u, 0x00000000u, 0, 0, 10, 10, \"A\""},
    {"StringMacroAsCaption",
     "#define NAME \"Main window\"\n100 DIALOGEX 0, 0, 1, 1\nCAPTION NAME\nBEGIN\nEND\n", {},
     "\"Main window\""},
    {"AngleInclude",
     "#include <afxres.h>\n100 DIALOGEX 0, 0, 1, 1\nSTYLE WS_POPUP | DS_CENTER\nBEGIN\nEND\n", {},
     "0x80000800u"},
    {"ContinuationAndBlockComment",
     "100 DIALOGEX 0, 0, /* width */ 10, \\\n  20 /* a comment\n over lines */\nBEGIN\nEND\n", {},
     "0, 0, 10, 20,"},
    {"CommentMarkersInsideStrings",
     "100 DIALOGEX 0, 0, 1, 1\nCAPTION \"a // b /* c\"\nBEGIN\nEND\n", {}, "\"a // b /* c\""},
    {"InactiveBlocksAreNotRead",
     "#if 0\n#if garbage(\nbogus \"\n#else\n#error no\n#endif\n#elif 0\n#else\n"
     "STRINGTABLE { 5 \"on\" }\n#endif\n",
     {}, "{5, 0x0000, \"on\"}"},
    {"HeaderGivesOnlyItsDefines",
     "#include \"ids.h\"\nSTRINGTABLE\nBEGIN\n  IDS_X \"x\"\nEND\n",
     {{"ids.h", "#pragma once\n#include <vector>\nint f(char c = '\"');\n"
                "#define MAKE(a) ((a) + 1)\n#define RATIO 1.5\n#define IDS_X 7\n"}},
     "{7, 0x0000, \"x\"}"},
    {"NestingAndArithmeticWithinTheBounds",
     MacroChain(200) + "100 DIALOGEX 0, 0, " + Repeat("(", 100) + "M0 + 9" + Repeat(")", 100) +
         ", -1 << 4\nSTYLE (1 << 31) | 0x7FFFFFFF * 0 | (-2147483648 * 2147483648 * 2) / 1 * 0\n"
         "BEGIN\nEND\n",
     {}, "{100, 0x0000, 0x80000000u, 0x00000000u, 0, 0, 10, -16,"},
    {"LanguageFromNumbers",
     "LANGUAGE 0x1b, 1\nSTRINGTABLE LANGUAGE 9, 1 { 1 \"en\" }\nSTRINGTABLE { 2 \"sk\" }\n", {},
     "{1, 0x0409, \"en\"},\n    {2, 0x041B, \"sk\"}"},
};

INSTANTIATE_TEST_SUITE_P(Rc, GoodScriptTest, testing::ValuesIn(kGoodScripts),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RcRun, DepfileNamesEveryFileTheScriptReadOnce) {
  Workspace workspace;
  workspace.Write("ids.h", "#define IDR_ICON 5\n");
  // The smallest icon rc accepts here: one directory entry with a single image byte at offset 22,
  // in a file of 23 bytes.
  workspace.Write("app.ico", Icon(0, 1, 1, 1, 22, 23));
  workspace.Write("app.manifest", "<assembly/>");
  // ids.h is read twice and app.ico twice; each is one dependency.
  workspace.Write("main.rc",
                  "#include \"ids.h\"\n#include \"afxres.h\"\n#include \"ids.h\"\n"
                  "IDR_ICON ICON \"app.ico\"\n6 ICON \"app.ico\"\n"
                  "CREATEPROCESS_MANIFEST_RESOURCE_ID RT_MANIFEST \"app.manifest\"\n");
  std::string err;
  ASSERT_EQ(workspace.Compile(err), 0) << err;
  std::string depfile = workspace.Read("out.cpp.d");
  // afxres.h is named by the script but winuser.h is not, so its presence shows that headers
  // included by headers are listed as well. The leading slash ties a match to a whole file name,
  // and "out.cpp:" is the rule's target.
  for (const char* file : {"out.cpp:", "/main.rc", "/ids.h", "/afxres.h", "/winuser.h", "/app.ico",
                           "/app.manifest"}) {
    std::size_t first = depfile.find(file);
    EXPECT_NE(first, std::string::npos) << file << " in " << depfile;
    // The second search starts just after the first hit, so any result other than npos is a
    // repeat.
    EXPECT_EQ(depfile.find(file, first + 1), std::string::npos) << file << " twice in " << depfile;
  }
}

// A script path that names no regular file is refused, never read as an
// empty script or for ever.
struct NotAScript {
  const char* name;
  // A plain function pointer, so the lambdas in the list below can be given here only because they
  // capture nothing.
  void (*make)(const fs::path& path);
};

void PrintTo(const NotAScript& c, std::ostream* os) { *os << c.name; }

class NotAScriptTest : public testing::TestWithParam<NotAScript> {};

TEST_P(NotAScriptTest, IsRefusedWithoutOutput) {
  Workspace workspace;
  GetParam().make(workspace.dir() / "main.rc");
  workspace.Write("out.cpp", "stale");
  std::string err;
  EXPECT_EQ(workspace.Compile(err), 1);
  std::string where = (workspace.dir() / "main.rc").string() + ":0: ";
  EXPECT_EQ(err.rfind(where, 0), 0u) << err;
  EXPECT_NE(err.find("is not a regular file"), std::string::npos) << err;
  // The stale output must go even though no line of the script was ever read.
  EXPECT_FALSE(fs::exists(workspace.dir() / "out.cpp"));
}

// Each case would go wrong in another way if it were simply opened and read: /dev/zero never ends,
// and opening a fifo that has no writer blocks. The link shows that the check has to look at what
// the path leads to, not at the link itself.
INSTANTIATE_TEST_SUITE_P(
    Rc, NotAScriptTest,
    testing::Values(
        NotAScript{"Directory", [](const fs::path& p) { fs::create_directory(p); }},
        NotAScript{"EndlessDevice", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); }},
        NotAScript{"Fifo", [](const fs::path& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
