// Names for screen readers. A classic dialog labels an edit with the static
// text that stands to its left on the same row, or else just above it, and
// a screen reader reads that text (without the mnemonic '&') as the edit's
// name. A field that shows no label is named by a static text that is not
// visible, just before it in the template. An edit with no label at all
// still gets a name when it is a multi-line edit: it is read as the
// dialog's log. A label and the edit it names are related both ways
// (label-for, labelled-by).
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
