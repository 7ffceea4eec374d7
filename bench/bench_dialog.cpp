/*
 * Constant tables nest the log pane in a dialog and the dialog in a module, whose address
 * RegisterBenchResources passes on.
 */
#include "bench_dialog.h"

#include "resdata.h"
#include "winuser.h"

namespace {

// The pane keeps a margin of 7 on every side: 7 + 246 + 7 = 260 wide, 7 + 132 + 7 = 146 high.
const ResDialogItem kItems[] = {
    {"EDIT", "", 0, IDC_BENCH_LOG,
     WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_BORDER | WS_VSCROLL | ES_MULTILINE | ES_AUTOHSCROLL, 0, 7, 7, 246, 132},
};
const ResDialog kDialogs[] = {
    {IDD_BENCH, 0x041B, WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | DS_SETFONT | DS_MODALFRAME, 0, 0, 0,
     260, 146, "Bench", "MS Shell Dlg", 8, 0, 0, 1, true, kItems, 1},
};
const ResModule kModule = {kDialogs, 1, nullptr, 0, nullptr, 0, nullptr, nullptr};

}  // namespace

void RegisterBenchResources() { RegisterResourceModule(&kModule); }
