// The runtime folder (XDG_RUNTIME_DIR) a desktop session gives each user.
// A program started outside one (as root in a plain shell, under sudo) has
// none, and the toolkit then falls back to a folder of its own in the temp
// folder with a warning at every start. The stand-in makes that same folder
// first, with the same care, so that nothing needs saying.
#pragma once

#include <string>

namespace platform {

// The toolkit's fallback: TMPDIR (or /tmp), then "runtime-" and the user's name.
std::string FallbackRuntimeFolder();

// Makes path a folder only its owner can enter, or finds it one: a folder
// (not a link) owned by this user, its mode set to 0700. False where it is
// anything else; then it is left as it was.
bool MakePrivateRuntimeFolder(const std::string& path);

// REQUIRES: main thread, before the application object exists. Where
// XDG_RUNTIME_DIR is unset or empty, sets it to the fallback folder once
// that is private.
void ProvideRuntimeFolder();

}  // namespace platform
