// The program's compiled resource script registers itself from a static
// initialiser, possibly before anything else in the process has started:
// the pointer is constant-initialised and atomic.
#include <atomic>

#include "resdata.h"

namespace {
std::atomic<const ResModule*> g_module{nullptr};
}

void RegisterResourceModule(const ResModule* module) { g_module.store(module); }

const ResModule* GetResourceModule() { return g_module.load(); }
