#!/usr/bin/env bash
# Runs one of the Windows programs under wine, as a Slovak system would:
#
#   tools/run-windows.sh ostrevan|pelluric [DIR]     (default DIR: build-windows)
#
# wine takes the Windows code page for the programs' 8-bit texts from the
# locale; without a Slovak one (a stock Debian has only C and C.UTF-8) it
# falls back to code page 1252, and the buttons and typed Slovak letters
# come out wrong. So a private sk_SK.UTF-8 locale is made once (localedef,
# from Debian's locales) in ~/.cache/ostrevan-pelluric/locale and given to
# wine through LOCPATH; the system's locales are left as they are. Builds
# the programs first (tools/build-windows.sh) when DIR has none. wine's own
# prefix is the usual one (WINEPREFIX, else ~/.wine).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

usage() {
  echo "usage: tools/run-windows.sh ostrevan|pelluric [DIR]" >&2
  exit 2
}
(($# >= 1 && $# <= 2)) || usage
case "$1" in
  ostrevan) program=server/ostrevan.exe ;;
  pelluric) program=client/pelluric.exe ;;
  *) usage ;;
esac
dir="${2:-build-windows}"

if [[ ! -f "$dir/$program" ]]; then
  tools/build-windows.sh "$dir"
else
  tools/install-deps.sh windows
fi

locales="${XDG_CACHE_HOME:-$HOME/.cache}/ostrevan-pelluric/locale"
if [[ ! -f "$locales/sk_SK.UTF-8/LC_CTYPE" ]]; then
  mkdir -p "$locales"
  localedef -i sk_SK -f UTF-8 "$locales/sk_SK.UTF-8"
fi

# (Through env: this shell itself has no such locale to switch to.) No
# menu entries or file associations written for the programs.
exec env LOCPATH="$locales" LANG=sk_SK.UTF-8 LC_ALL=sk_SK.UTF-8 \
  WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-winemenubuilder.exe=d}" WINEDEBUG="${WINEDEBUG:--all}" \
  wine "$dir/$program"
