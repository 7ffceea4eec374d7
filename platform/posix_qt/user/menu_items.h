// The items of every menu the stand-in made, by handle: what CMenu builds and
// the system menu shows. Any thread.
#pragma once

#include <string>
#include <vector>

#include "afxwin.h"

namespace platform {

struct MenuItem {
  UINT flags;
  UINT id;
  std::string text;
};

// A copy of the menu's items in order; empty for a menu that has gone.
std::vector<MenuItem> ItemsOf(HMENU menu);

}  // namespace platform
