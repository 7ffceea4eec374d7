// The module rc emits for scripts/module.rc, compiled into this test: what
// the windows layer will create dialogs, strings and icons from.
#include "scripts/module.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "afxres.h"
#include "resdata.h"

namespace {

// Both have constant initial values, so they are set before any dynamic initialisation runs. A
// module that registers itself before main therefore finds them ready, and its values are not
// overwritten afterwards.
const ResModule* registered = nullptr;
int registrations = 0;

// Gives null for an id the module lacks, so the tests assert on the result before they read
// through it.
const ResDialog* FindDialog(int id) {
  for (int i = 0; i < registered->dialogCount; ++i) {
    if (registered->dialogs[i].id == id) return &registered->dialogs[i];
  }
  return nullptr;
}

const char* FindString(int id) {
  for (int i = 0; i < registered->stringCount; ++i) {
    if (registered->strings[i].id == id) return registered->strings[i].text;
  }
  return nullptr;
}

const DWORD kChild = WS_CHILD | WS_VISIBLE;

// One row per control, in the order of the template. A null text means the control must have no
// text at all, not an empty one.
struct ExpectedItem {
  const char* windowClass;
  const char* text;
  int textResourceId;
  int id;
  DWORD style;
  DWORD exStyle;
  short x, y, cx, cy;
};

void ExpectItems(const ResDialog& dialog, const std::vector<ExpectedItem>& expected) {
  // The assertion returns from this function when the counts differ, which keeps the loop from
  // indexing past the end of expected. The calling test is marked as failed but carries on.
  ASSERT_EQ(dialog.itemCount, static_cast<int>(expected.size()));
  for (int i = 0; i < dialog.itemCount; ++i) {
    const ResDialogItem& got = dialog.items[i];
    const ExpectedItem& want = expected[i];
    // Adds the item's index to any failure below, since the expectations themselves do not say
    // which row they concern.
    SCOPED_TRACE("item " + std::to_string(i));
    EXPECT_STREQ(got.windowClass, want.windowClass);
    if (want.text) {
      EXPECT_STREQ(got.text, want.text);
    } else {
      EXPECT_EQ(got.text, nullptr);
    }
    EXPECT_EQ(got.textResourceId, want.textResourceId);
    EXPECT_EQ(got.id, want.id);
    EXPECT_EQ(got.style, want.style) << std::hex << got.style << " != " << want.style;
    EXPECT_EQ(got.exStyle, want.exStyle);
    EXPECT_EQ(got.x, want.x);
    EXPECT_EQ(got.y, want.y);
    EXPECT_EQ(got.cx, want.cx);
    EXPECT_EQ(got.cy, want.cy);
  }
}

}  // namespace

// The emitted module is linked against this definition, so the tests see exactly the pointer it
// passes. Counting the calls shows a module that registers twice.
void RegisterResourceModule(const ResModule* module) {
  registered = module;
  ++registrations;
}

const ResModule* GetResourceModule() { return registered; }

TEST(CompiledModule, RegistersItselfOnceBeforeMain) {
  ASSERT_NE(registered, nullptr);
  EXPECT_EQ(registrations, 1);
  EXPECT_EQ(registered->dialogCount, 3);
}

TEST(CompiledModule, AboutBoxHasTheStatementsDefaultStyles) {
  const ResDialog* about = FindDialog(IDD_ABOUTBOX);
  ASSERT_NE(about, nullptr);
  // Sublanguage 1 over primary language 0x1B: 1 << 10 | 0x1B = 0x041B.
  EXPECT_EQ(about->language, 0x041B);
  EXPECT_EQ(about->style,
            DWORD(DS_SETFONT | DS_MODALFRAME | DS_FIXEDSYS | WS_POPUP | WS_CAPTION | WS_SYSMENU));
  EXPECT_STREQ(about->caption, "About Test");
  EXPECT_STREQ(about->fontFace, "MS Shell Dlg");
  EXPECT_EQ(about->pointSize, 8);
  EXPECT_EQ(about->charset, 1);
  EXPECT_TRUE(about->extended);
  EXPECT_EQ(about->cx, 235);
  EXPECT_EQ(about->cy, 55);
  // The icon row has no text and carries the icon's id in textResourceId, while the text rows have
  // 0 there.
  ExpectItems(*about,
              {
                  {"STATIC", nullptr, IDR_MAINFRAME, -1, kChild | SS_ICON, 0, 11, 17, 20, 20},
                  {"STATIC", "Test Version 1.0", 0, -1, kChild | SS_LEFT | WS_GROUP | SS_NOPREFIX,
                   0, 40, 10, 119, 8},
                  {"STATIC", "Notice", 0, -1, kChild | SS_LEFT | WS_GROUP, 0, 40, 25, 119, 8},
                  {"BUTTON", "OK", 0, IDOK, kChild | BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP, 0,
                   178, 7, 50, 16},
              });
}

TEST(CompiledModule, MainDialogKeepsTemplateOrderAndAppliesNot) {
  const ResDialog* main = FindDialog(IDD_MAIN);
  ASSERT_NE(main, nullptr);
  EXPECT_EQ(main->style, DWORD(DS_SETFONT | DS_MODALFRAME | DS_FIXEDSYS | WS_POPUP | WS_VISIBLE |
                               WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX));
  EXPECT_EQ(main->exStyle, DWORD(WS_EX_APPWINDOW));
  // Expected texts are written as CP1250 bytes; 0xE9 is the single byte for an accented e, which
  // UTF-8 would write as two.
  EXPECT_STREQ(main->caption, "Hlavn\xE9 okno");
  const DWORD edit = ES_LEFT | WS_BORDER | WS_TABSTOP;
  // The hidden edit and the first icon expect WS_CHILD alone instead of kChild: taking away
  // WS_VISIBLE must leave the other default styles in place. The text of the check box is split
  // into two literals because a hex escape swallows all hex digits after it, and b and a are both
  // hex digits.
  ExpectItems(
      *main,
      {
          {"BUTTON", "\x8Atart", 0, IDC_START, kChild | WS_TABSTOP, 0, 197, 16, 50, 14},
          {"BUTTON", "Stop", 0, IDC_STOP, kChild | WS_TABSTOP | WS_DISABLED, 0, 197, 38, 50, 14},
          {"EDIT", nullptr, 0, IDC_LOG, kChild | edit | ES_MULTILINE | ES_AUTOHSCROLL | WS_VSCROLL,
           0, 7, 62, 246, 132},
          {"STATIC", "IP adresa:", 0, 1007, kChild | WS_GROUP, 0, 7, 16, 36, 12},
          {"EDIT", nullptr, 0, IDC_HIDDEN, WS_CHILD | WS_BORDER | ES_AUTOHSCROLL, WS_EX_CLIENTEDGE,
           1, 2, 3, 4},
          {"BUTTON",
           "Vo\xBE"
           "ba",
           0, IDC_CHECK, kChild | BS_AUTOCHECKBOX | WS_TABSTOP, WS_EX_STATICEDGE, 16, 16, 20, 8},
          {"STATIC", nullptr, IDR_MAINFRAME, -1, WS_CHILD | SS_ICON, 0, 5, 6, 0, 0},
          {"STATIC", nullptr, IDR_MAINFRAME, -1, kChild | SS_ICON, 0, 30, 40, 0, 0},
      });
}

// A dialog without extended data must also have no font: fontFace is null, not an empty string.
TEST(CompiledModule, PlainDialogGetsThePlatformDefaultsWithoutStyle) {
  const ResDialog* plain = FindDialog(IDD_PLAIN);
  ASSERT_NE(plain, nullptr);
  EXPECT_FALSE(plain->extended);
  EXPECT_EQ(plain->style, DWORD(WS_POPUP | WS_BORDER | WS_SYSMENU | WS_CAPTION));
  EXPECT_EQ(plain->fontFace, nullptr);
  EXPECT_EQ(plain->itemCount, 0);
  EXPECT_EQ(plain->x, 1);
  EXPECT_EQ(plain->cy, 40);
}

TEST(CompiledModule, StringsAreCp1250WithEscapesDecoded) {
  EXPECT_STREQ(FindString(IDS_ABOUTBOX), "&About Test...");
  EXPECT_STREQ(FindString(IDS_LAST), "Odpove\xEF");
  const char* escapes = FindString(IDS_ESCAPES);
  ASSERT_NE(escapes, nullptr);
  // The trailing \0 ends the C string, as it would on the platform.
  EXPECT_STREQ(escapes, "Klient \xE8.%d\r\n\t\\ \"q\" \"q\" AA");
  EXPECT_EQ(registered->strings[0].language, 0x041B);
}

TEST(CompiledModule, IconHoldsTheFileBytes) {
  ASSERT_EQ(registered->iconCount, 1);
  const ResIcon& icon = registered->icons[0];
  EXPECT_EQ(icon.id, IDR_MAINFRAME);
  std::ifstream in(RC_TEST_SCRIPTS "/small.ico", std::ios::binary);
  // The extra parentheses around the first iterator keep this from being parsed as the declaration
  // of a function.
  std::vector<unsigned char> file((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
  // A file that could not be opened reads as empty, so this catches a wrong path before the
  // comparison.
  ASSERT_FALSE(file.empty());
  // An assertion, because memcmp would read past the shorter buffer if the sizes differed.
  ASSERT_EQ(icon.size, file.size());
  EXPECT_EQ(std::memcmp(icon.data, file.data(), file.size()), 0);
}

TEST(CompiledModule, VersionBlockValues) {
  const ResVersionInfo* v = registered->version;
  ASSERT_NE(v, nullptr);
  // Copied into vectors so that all four parts are compared by value and printed on failure;
  // comparing the arrays directly would compare addresses.
  EXPECT_EQ(std::vector<WORD>(v->fileVersion, v->fileVersion + 4), (std::vector<WORD>{1, 0, 0, 1}));
  EXPECT_EQ(std::vector<WORD>(v->productVersion, v->productVersion + 4),
            (std::vector<WORD>{1, 2, 3, 0}));
  EXPECT_EQ(v->fileFlagsMask, 0x3Fu);
  EXPECT_EQ(v->fileFlags, DWORD(VS_FF_DEBUG));
  EXPECT_EQ(v->fileOS, DWORD(VOS__WINDOWS32));
  EXPECT_EQ(v->fileType, DWORD(VFT_APP));
  EXPECT_EQ(v->fileSubtype, 0u);
  // The block name spells the same pair as the translation below in hex: 0409 is the language and
  // 04e4 is 4 * 256 + 14 * 16 + 4 = 1252, the code page.
  EXPECT_STREQ(v->stringBlock, "040904e4");
  ASSERT_EQ(v->stringCount, 2);
  EXPECT_STREQ(v->strings[0].key, "InternalName");
  EXPECT_STREQ(v->strings[1].key, "OriginalFilename");
  EXPECT_STREQ(v->strings[1].value, "Test.exe");
  EXPECT_EQ(v->translationLanguage, 0x0409);
  EXPECT_EQ(v->translationCodePage, 1252);
}

TEST(CompiledModule, ManifestHoldsTheFileText) {
  const ResManifest* m = registered->manifest;
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->id, CREATEPROCESS_MANIFEST_RESOURCE_ID);
  EXPECT_EQ(m->language, 0x0409);
  std::ifstream in(RC_TEST_SCRIPTS "/module.manifest", std::ios::binary);
  std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Built from pointer and size, so the whole text is compared even if it held a zero byte.
  EXPECT_EQ(std::string(m->text, m->size), file);
  // size does not count the terminating zero, but the zero must be there for readers that treat
  // the text as a C string.
  EXPECT_EQ(m->text[m->size], '\0');
}
