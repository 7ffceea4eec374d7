// Names for screen readers. A classic dialog labels an edit with the static
// text that stands to its left on the same row, or else just above it, and
// a screen reader reads that text (without the mnemonic '&') as the edit's
// name. An edit with no such label still gets a name: a multi-line edit is
// read as the dialog's log, a single-line one after the push button on its
// row (the button that acts on what is typed there). A label and the edit it
// names are related both ways (label-for, labelled-by).
#pragma once

#include "dialog_window.h"

namespace platform {

// REQUIRES: UI thread. Names every edit of the dialog that has no name yet;
// call once its controls are all made.
void NameEditsForScreenReaders(DialogState* dialog);
// The label's text as a screen reader says it: '&' marks removed ("&&" is
// one '&'), a trailing colon dropped.
QString SpokenLabel(const QString& text);

}  // namespace platform
