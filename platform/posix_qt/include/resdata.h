// The compiled form of a program's resource script: what platform/posix_qt/tools/rc emits
// as C++ data and what platform/posix_qt/user creates dialogs, strings and icons
// from. Texts are the script's bytes as CP1250 (the script's code page).
#pragma once

#include "wintypes.h"

// One control of a dialog template, in template (and so tab) order.
struct ResDialogItem {
  const char* windowClass;  // "BUTTON", "EDIT", "STATIC" (or another class name)
  const char* text;         // caption; null when none
  int textResourceId;       // for an ICON control: the icon resource it shows, else 0
  int id;                   // control identifier, -1 for IDC_STATIC
  DWORD style;              // full style, WS_CHILD | WS_VISIBLE and the statement's defaults included
  DWORD exStyle;
  short x, y, cx, cy;       // dialog units
};

struct ResDialog {
  int id;
  WORD language;            // e.g. 0x041B
  DWORD style;
  DWORD exStyle;
  short x, y, cx, cy;       // dialog units
  const char* caption;      // null when none
  const char* fontFace;     // null without DS_SETFONT
  WORD pointSize;
  WORD weight;
  BYTE italic;
  BYTE charset;
  bool extended;            // DIALOGEX rather than DIALOG
  const ResDialogItem* items;
  int itemCount;
};

struct ResString {
  int id;
  WORD language;
  const char* text;
};

// An icon group: the bytes of its .ico file, every image kept.
struct ResIcon {
  int id;
  WORD language;
  const unsigned char* data;
  unsigned size;
};

struct ResVersionString {
  const char* key;
  const char* value;
};

struct ResVersionInfo {
  WORD fileVersion[4];
  WORD productVersion[4];
  DWORD fileFlagsMask;
  DWORD fileFlags;
  DWORD fileOS;
  DWORD fileType;
  DWORD fileSubtype;
  const char* stringBlock;  // e.g. "040904e4"
  const ResVersionString* strings;
  int stringCount;
  WORD translationLanguage;
  WORD translationCodePage;
};

struct ResManifest {
  int id;
  WORD language;
  const char* text;
  unsigned size;
};

struct ResModule {
  const ResDialog* dialogs;
  int dialogCount;
  const ResString* strings;
  int stringCount;
  const ResIcon* icons;
  int iconCount;
  const ResVersionInfo* version;  // null when the script has none
  const ResManifest* manifest;    // null when the script has none
};

// Called by the compiled script's static initialiser. A program links
// exactly one module; a later registration replaces an earlier one.
void RegisterResourceModule(const ResModule* module);
// The module registered, or null.
const ResModule* GetResourceModule();
