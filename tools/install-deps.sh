#!/usr/bin/env bash
# Installs whichever Debian packages of the named lists in tools/packages/
# are missing; silent when all are there.
#
#   tools/install-deps.sh run          what building and running the programs needs
#   tools/install-deps.sh run test     and what the tests and checks need
#   tools/install-deps.sh fuzz         what the fuzz targets need
#
# Another apt or dpkg that holds the package lock is waited for, up to
# INSTALL_LOCK_WAIT seconds (default 300), instead of failing at once.
set -euo pipefail

lists="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/packages"
(($# > 0)) || { echo "usage: tools/install-deps.sh LIST... (lists: $(cd "$lists" && ls *.txt | sed 's/\.txt$//' | xargs))" >&2; exit 2; }
lock_wait="${INSTALL_LOCK_WAIT:-300}"

# A package counts as installed when one of its architectures is: with a
# second architecture added (i386 for Wine), dpkg-query gives a line for
# each one that dpkg knows of. A name may carry its architecture (wine32:i386).
is_installed() {
  dpkg-query -W -f='${db:Status-Abbrev}\n' "$1" 2>/dev/null | grep -q '^ii'
}

missing=()
architectures=()
for name in "$@"; do
  list="$lists/$name.txt"
  [[ -f "$list" ]] || { echo "install-deps: no package list $list" >&2; exit 2; }
  while read -r package; do
    package="${package%%#*}"
    package="${package//[[:space:]]/}"
    [[ -n "$package" ]] || continue
    is_installed "$package" && continue
    missing+=("$package")
    if [[ "$package" == *:* ]]; then architectures+=("${package##*:}"); fi
  done < "$list"
done

((${#missing[@]} == 0)) && exit 0

as_root=()
if ((EUID != 0)); then
  if ! command -v sudo >/dev/null; then
    echo "install-deps: missing ${missing[*]}; run as root or install sudo" >&2
    exit 1
  fi
  as_root=(sudo)
fi

apt=("${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -q -o "DPkg::Lock::Timeout=$lock_wait")
echo "install-deps: installing ${missing[*]}"
for arch in $(printf '%s\n' "${architectures[@]+"${architectures[@]}"}" | sort -u); do
  [[ "$arch" == "$(dpkg --print-architecture)" ]] && continue
  dpkg --print-foreign-architectures | grep -qx "$arch" || "${as_root[@]}" dpkg --add-architecture "$arch"
done
# apt waits for dpkg's lock by itself, but not for the lock on the package
# lists that another "apt-get update" (a daily timer, an updater) holds: try
# again while that one is busy.
deadline=$((SECONDS + lock_wait))
errors="$(mktemp)"
trap 'rm -f "$errors"' EXIT
while ! "${apt[@]}" update 2>"$errors" </dev/null; do
  if ! grep -q 'Could not get lock' "$errors" || ((SECONDS >= deadline)); then
    cat "$errors" >&2
    exit 1
  fi
  echo "install-deps: another apt is updating the package lists; waiting"
  sleep 5
done
cat "$errors" >&2
"${apt[@]}" install -y --no-install-recommends "${missing[@]}" </dev/null
