#!/usr/bin/env bash
# Builds the Debian packages as a new user would, has lintian check them
# (no error, no warning), installs them with dpkg,
# starts each installed program from another folder on a private Xvfb until
# its window shows, validates the installed desktop entries and metainfo, and
# removes the packages again, checking that nothing of them is left.
#
#   tools/package-check.sh     builds in build-package/ (no tests, no benchmarks)
#
# .ci/run calls it after the suites. Every step has a time-out; whatever it
# installed or started goes again on the way out, also when a step fails.
# Needs root for dpkg (or sudo).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

dir=build-package
jobs="${JOBS:-$(nproc)}"
programs=(ostrevan pelluric)
declare -A title=([ostrevan]=Ostrevan [pelluric]=Pelluric)

as_root=()
if ((EUID != 0)); then
  command -v sudo >/dev/null || { echo "package-check: needs root or sudo for dpkg" >&2; exit 1; }
  as_root=(sudo)
fi

say() { echo "package-check: $*"; }
fail() {
  echo "package-check: FAILED: $*" >&2
  exit 1
}

tmp="$(mktemp -d /tmp/package-check.XXXXXX)"
installed=0
xvfb=""
running=()
cleanup() {
  local pid
  for pid in "${running[@]}" $xvfb; do
    kill "$pid" 2>/dev/null || true
  done
  for pid in "${running[@]}" $xvfb; do
    wait "$pid" 2>/dev/null || true
  done
  if ((installed)); then
    "${as_root[@]}" dpkg -r "${programs[@]}" >/dev/null 2>&1 || true
  fi
  rm -rf "$tmp"
}
trap cleanup EXIT

# Never remove an installation this script did not make.
for program in "${programs[@]}"; do
  status="$(dpkg-query -W -f='${db:Status-Abbrev}' "$program" 2>/dev/null || true)"
  [[ -z "$status" || "$status" == un* ]] ||
    fail "$program is installed already (dpkg status '$status'); remove it first"
done

tools/install-deps.sh run test

# The build a package is made from: no test tool is looked for.
mkdir -p "$dir"
if ! cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DBUILD_BENCHMARKS=OFF \
    >"$dir/configure.log" 2>&1; then
  cat "$dir/configure.log" >&2
  fail "configuring $dir"
fi
if grep -E '^(GTest_DIR|GMock_DIR|Python3_EXECUTABLE|Qt6Test_DIR)[:=]' "$dir/CMakeCache.txt"; then
  fail "the build without tests looked for a test tool (above)"
fi
timeout 1800 cmake --build "$dir" --parallel "$jobs" >"$dir/build.log" 2>&1 ||
  { tail -n 50 "$dir/build.log" >&2; fail "building $dir"; }
rm -f "$dir"/*.deb
timeout 600 cmake --build "$dir" --target package >"$dir/package.log" 2>&1 ||
  { cat "$dir/package.log" >&2; fail "making the packages"; }

arch="$(dpkg --print-architecture)"
debs=()
for program in "${programs[@]}"; do
  found=("$dir/${program}_"*"_$arch.deb")
  ((${#found[@]} == 1)) && [[ -f "${found[0]}" ]] || fail "no single ${program}_*_$arch.deb in $dir"
  deb="${found[0]}"
  fields=()
  for field in Package Version Architecture; do fields+=("$(dpkg-deb -f "$deb" "$field")"); done
  [[ "$(basename "$deb")" == "${fields[0]}_${fields[1]}_${fields[2]}.deb" ]] ||
    fail "$(basename "$deb") is not named PACKAGE_VERSION_ARCH.deb from its control fields"
  depends="$(dpkg-deb -f "$deb" Depends)"
  for needed in fonts-wine libqt6widgets6 libc6; do
    pattern="[, ]$needed[ ,(]"
    [[ ",$depends," =~ $pattern ]] || fail "$program does not depend on $needed: $depends"
  done
  # The toolkit's Slovak texts are welcome but not needed: without them its
  # own texts are English.
  recommends="$(dpkg-deb -f "$deb" Recommends)"
  [[ ",$depends," != *qt6-translations-l10n* ]] || fail "$program depends on qt6-translations-l10n"
  pattern="[, ]qt6-translations-l10n[ ,(]"
  [[ ",$recommends," =~ $pattern ]] ||
    fail "$program does not recommend qt6-translations-l10n: $recommends"
  say "$(basename "$deb"): Depends: $depends; Recommends: $recommends"
  debs+=("$deb")
done

# Debian's own check of the packages: any error or warning fails; the
# informational tags it finds are shown.
if ! timeout 600 lintian --info --display-info --tag-display-limit 0 --fail-on error,warning \
    "${debs[@]}" >"$tmp/lintian.log" 2>&1; then
  cat "$tmp/lintian.log" >&2
  fail "lintian found errors or warnings in the packages (above)"
fi
grep -E '^[EWIPX]: ' "$tmp/lintian.log" || true
say "lintian: no errors and no warnings in $(basename -a "${debs[@]}" | tr '\n' ' ')"

# dpkg installs no dependencies itself: first whatever of theirs is missing.
missing=()
for deb in "${debs[@]}"; do
  for package in $(dpkg-deb -f "$deb" Depends | tr ',' '\n' | sed 's/(.*)//; s/|.*//'); do
    [[ "$(dpkg-query -W -f='${db:Status-Abbrev}' "$package" 2>/dev/null || true)" == ii* ]] ||
      missing+=("$package")
  done
done
if ((${#missing[@]})); then
  say "installing the packages' dependencies: ${missing[*]}"
  "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends \
    "${missing[@]}" </dev/null >/dev/null
fi

installed=1
timeout 300 "${as_root[@]}" dpkg -i "${debs[@]}" >"$tmp/dpkg-install.log" 2>&1 ||
  { cat "$tmp/dpkg-install.log" >&2; fail "dpkg -i"; }

# What each package put on the system, all of it under /usr.
declare -A app_id
for program in "${programs[@]}"; do
  dpkg -L "$program" >"$tmp/$program.files"
  while read -r path; do
    [[ "$path" == /. || "$path" == /usr || "$path" == /usr/* ]] || fail "$program installs $path, outside /usr"
  done <"$tmp/$program.files"
  entries=($(grep -E '^/usr/share/applications/[^/]+\.desktop$' "$tmp/$program.files" || true))
  ((${#entries[@]} == 1)) || fail "$program installs ${#entries[@]} desktop entries, not one"
  id="$(basename "${entries[0]}" .desktop)"
  app_id[$program]="$id"
  for path in /usr/bin/$program \
              /usr/share/metainfo/$id.metainfo.xml \
              /usr/share/icons/hicolor/{16x16,32x32,48x48,64x64,128x128,256x256}/apps/$id.png \
              /usr/share/icons/hicolor/scalable/apps/$id.svg \
              /usr/share/man/man1/$program.1.gz /usr/share/man/sk/man1/$program.1.gz; do
    grep -qxF "$path" "$tmp/$program.files" && [[ -f "$path" ]] || fail "$program lacks $path"
  done
  gzip -t /usr/share/man/man1/$program.1.gz /usr/share/man/sk/man1/$program.1.gz ||
    fail "$program's man pages do not decompress"
  # Read in a C locale, the pages lose their accents and nothing else.
  timeout 300 tools/check-man-pages.py /usr/share/man/man1/$program.1.gz \
    /usr/share/man/sk/man1/$program.1.gz || fail "$program's man pages under LANG=C"
  if command -v man >/dev/null; then  # man-db finds each page for its language
    for lang_page in "en /usr/share/man/man1/$program.1.gz" "sk /usr/share/man/sk/man1/$program.1.gz"; do
      read -r lang page <<<"$lang_page"
      found="$(timeout 30 man -L "$lang" -w "$program" 2>/dev/null || true)"
      [[ "$found" == "$page" ]] || fail "man -L $lang -w $program finds '$found', not $page"
    done
  fi
  timeout 60 desktop-file-validate "${entries[0]}" >"$tmp/validate.log" 2>&1 &&
    ! grep -qE 'error:|warning:' "$tmp/validate.log" ||
    { cat "$tmp/validate.log" >&2; fail "desktop-file-validate ${entries[0]}"; }
  timeout 60 appstreamcli validate --no-net "/usr/share/metainfo/$id.metainfo.xml" ||
    fail "appstreamcli validate /usr/share/metainfo/$id.metainfo.xml"
  say "$program: $(wc -l <"$tmp/$program.files") paths under /usr; $id.desktop and its metainfo are valid"
done

# The installed programs on a private Xvfb, started by name from a folder
# that is neither the source nor the build tree, with a bare environment.
mkdir -m 0700 "$tmp/runtime" "$tmp/home"
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp -noreset 3>"$tmp/display" \
  </dev/null >/dev/null 2>"$tmp/xvfb.log" &
xvfb=$!
for _ in $(seq 150); do
  [[ -s "$tmp/display" ]] && break
  sleep 0.1
done
[[ -s "$tmp/display" ]] || { cat "$tmp/xvfb.log" >&2; fail "Xvfb did not start"; }
display=":$(tr -d '[:space:]' <"$tmp/display")"
session=(env -i PATH=/usr/bin:/bin HOME="$tmp/home" XDG_RUNTIME_DIR="$tmp/runtime"
         LANG=C.UTF-8 DISPLAY="$display")

for program in "${programs[@]}"; do
  (cd "$tmp/home" && exec "${session[@]}" "$program" >"$tmp/$program.log" 2>&1) &
  pid=$!
  running+=("$pid")
  wid="$(timeout 30 "${session[@]}" xdotool search --sync --onlyvisible --pid "$pid" \
           --name "^${title[$program]}\$" 2>/dev/null | head -n 1 || true)"
  [[ -n "$wid" ]] || { cat "$tmp/$program.log" >&2; fail "no window of the installed $program within 30 s"; }
  kill -0 "$pid" 2>/dev/null || fail "$program ended right after showing its window"
  # A desktop on X11 matches the window to the entry by its class.
  class="$(sed -n 's/^StartupWMClass=//p' "/usr/share/applications/${app_id[$program]}.desktop")"
  timeout 10 "${session[@]}" xdotool search --pid "$pid" --class "^$class\$" 2>/dev/null | grep -qxF "$wid" ||
    fail "$program's window is not of the class '$class' that its desktop entry names"
  timeout 30 "${session[@]}" import -window "$wid" "$dir/installed-$program.png" 2>/dev/null || true
  say "$program: window $wid '${title[$program]}', class $class (picture: $dir/installed-$program.png)"
  kill "$pid"
  for _ in $(seq 50); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -9 "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  running=()
done

# Removal takes everything the packages brought.
timeout 300 "${as_root[@]}" dpkg -r "${programs[@]}" >"$tmp/dpkg-remove.log" 2>&1 ||
  { cat "$tmp/dpkg-remove.log" >&2; fail "dpkg -r"; }
installed=0
for program in "${programs[@]}"; do
  status="$(dpkg-query -W -f='${db:Status-Abbrev}' "$program" 2>/dev/null || true)"
  [[ -z "$status" || "$status" == un* ]] || fail "$program still has dpkg status '$status' after dpkg -r"
  while read -r path; do
    [[ -d "$path" || ! -e "$path" ]] || fail "$path is still there after dpkg -r $program"
  done <"$tmp/$program.files"
done
say "both packages built, installed, started, validated and removed; nothing of them is left"
