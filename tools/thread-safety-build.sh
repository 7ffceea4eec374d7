#!/usr/bin/env bash
# Has clang check the locking rules (GUARDED_BY, REQUIRES, EXCLUDES) with
# -Wthread-safety -Werror: every source that takes one of the annotated
# locks, that is every one that includes mutex.h or thread_annotations.h
# directly or through the project's own headers, compiled with the flags
# its target has, up to the end of the analysis (-fsyntax-only). Nothing is
# generated or linked: clang cannot encode the programs' texts as CP1250, so
# nothing built with it would be run anyway. The tree in build-clang/ holds
# only the configuration the flags come from.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

tools/install-deps.sh run test
dir=build-clang
jobs="${JOBS:-$(nproc)}"
mkdir -p "$dir"
if ! cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=clang++ \
  -DTHREAD_SAFETY_ANALYSIS=ON -DCMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE=PRE_TEST \
  >"$dir/configure.log" 2>&1; then
  cat "$dir/configure.log" >&2
  exit 1
fi

# One line a source to check: its folder, then its compile command made a
# syntax-only one (NUL-separated arguments, base64 so that a line holds it).
python3 - "$dir/compile_commands.json" "$PWD" >"$dir/analysed.txt" <<'EOF'
import base64, json, os, re, shlex, sys

commands, top = json.load(open(sys.argv[1])), sys.argv[2]
annotations = {"mutex.h", "thread_annotations.h"}
include = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)

headers = {}  # a project header's name -> the project headers it includes
for folder, _, files in os.walk(top):
    if "/build" in folder[len(top):] or "/.git" in folder[len(top):]:
        continue
    for name in files:
        if name.endswith(".h"):
            with open(os.path.join(folder, name), errors="replace") as f:
                headers.setdefault(name, set()).update(include.findall(f.read()))

def takes_locks(names, seen):
    for name in names:
        if name in annotations:
            return True
        if name in headers and name not in seen:
            seen.add(name)
            if takes_locks(headers[name], seen):
                return True
    return False

for entry in commands:
    source = entry["file"]
    if not source.startswith(top) or "/build" in source[len(top):]:
        continue  # generated sources take no locks
    with open(source, errors="replace") as f:
        if not takes_locks(include.findall(f.read()), set()):
            continue
    args = shlex.split(entry["command"])
    if "-o" in args:
        i = args.index("-o")
        del args[i:i + 2]
    args = [a for a in args if a != "-c"] + ["-fsyntax-only"]
    packed = base64.b64encode("\0".join(args).encode()).decode()
    print(entry["directory"], packed, os.path.relpath(source, top))
EOF

count="$(wc -l <"$dir/analysed.txt")"
((count > 0)) || { echo "thread-safety: no source takes an annotated lock: the selection is broken" >&2; exit 1; }

# Each source on its own, all cores busy; every diagnostic goes to the log.
check_one() {
  local folder="$1" packed="$2" name="$3"
  local -a args
  mapfile -d '' -t args < <(printf '%s' "$packed" | base64 -d)
  if (cd "$folder" && timeout 600 "${args[@]}") >"$dir/logs/${name//\//_}.log" 2>&1; then
    echo "thread-safety: $name"
  else
    cat "$dir/logs/${name//\//_}.log" >&2
    echo "thread-safety: $name: FAILED" >&2
    return 1
  fi
}
export -f check_one
export dir
rm -rf "$dir/logs"
mkdir -p "$dir/logs"
xargs -P "$jobs" -L 1 bash -c 'check_one "$@"' _ <"$dir/analysed.txt"
echo "thread-safety: $count sources that take annotated locks pass -Wthread-safety -Werror"
