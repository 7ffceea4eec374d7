// Writes a compiled script as one C++ source file that defines its
// ResModule and registers it from a static initialiser.
#pragma once

#include <ostream>
#include <string>

#include "resources.h"

void EmitModule(const CompiledScript& script, const std::string& scriptName, std::ostream& out);
