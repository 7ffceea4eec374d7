// How much a multi-line edit keeps, the same in both realisations: past
// kLogScrollbackLines + kLogTrimLines lines or kLogScrollbackUnits +
// kLogTrimUnits characters, the oldest lines leave, whole, down to
// kLogScrollbackLines lines and kLogScrollbackUnits characters. Nothing is
// refused: a log keeps growing at its end however long it runs.
#pragma once

namespace classlib {

constexpr int kLogScrollbackLines = 1000000;
constexpr int kLogTrimLines = 100000;
constexpr int kLogScrollbackUnits = 64 * 1024 * 1024;
constexpr int kLogTrimUnits = 8 * 1024 * 1024;

}  // namespace classlib
