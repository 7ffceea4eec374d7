// What a screen reader reads of a multi-line edit: its text, caret and
// selection, in characters that count a line break once.
#pragma once

namespace platform {

// Registers, once, the accessibility factory that gives each MultiLineEdit
// its text interface. REQUIRES: called on the UI thread.
void InstallLogAccessibility();

}  // namespace platform
