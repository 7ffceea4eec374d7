// The sanitizers' options for every test program, compiled in: CTest cannot
// give a test discovered by gtest_discover_tests more than one environment
// variable (CMake 3.25 splits the ENVIRONMENT list into separate properties),
// so options passed that way never arrived. An option set in the
// environment when a test is run by hand still wins.
extern "C" {

const char* __tsan_default_options() {
  return "halt_on_error=1 second_deadlock_stack=1 suppressions=" SANITIZER_TSAN_SUPPRESSIONS;
}

const char* __asan_default_options() { return "detect_leaks=1"; }

const char* __ubsan_default_options() { return "print_stacktrace=1 halt_on_error=1"; }

}  // extern "C"
