// Icons: an HICON stands for a whole icon group of the resource module, every
// image of its .ico kept, so each place that shows it picks the best size.
#pragma once

#include <QIcon>

#include "wintypes.h"

namespace platform {

// The icon group nID of the registered module, or null. The same handle for
// the same group; handles live as long as the process.
HICON IconFromResource(int nID);
// REQUIRES: UI thread. The icon a handle stands for (null for none).
QIcon IconOf(HICON hIcon);
// Reads every image of an .ico file.
QIcon IconFromIcoBytes(const unsigned char* data, unsigned size);

}  // namespace platform
