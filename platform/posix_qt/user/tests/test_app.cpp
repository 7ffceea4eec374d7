// The tests' application object, apart from the dialogs so that a program
// can show them with an application of its own.
#include "test_dialogs.h"

CTestApp theApp;
