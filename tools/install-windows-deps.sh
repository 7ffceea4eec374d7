#!/usr/bin/env bash
# Installs whichever packages of tools/debian-packages-windows.txt are
# missing: the cross toolchain and Wine. A package named with :i386 needs
# that architecture, which is added first. Silent when all are there.
set -euo pipefail

list="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/debian-packages-windows.txt"

# With two architectures a package can be installed for each, and
# dpkg-query then prints one status for each: every one must say installed.
installed() {
  local statuses
  statuses="$(dpkg-query -W -f='${db:Status-Status}\n' "$1" 2>/dev/null || true)"
  [[ -n "$statuses" ]] && ! grep -qv '^installed$' <<<"$statuses"
}

missing=()
need_i386=0
while read -r package; do
  package="${package%%#*}"
  package="${package//[[:space:]]/}"
  [[ -n "$package" ]] || continue
  installed "$package" && continue
  missing+=("$package")
  [[ "$package" == *:i386 ]] && need_i386=1
done < "$list"

((${#missing[@]} == 0)) && exit 0

as_root=()
if ((EUID != 0)); then
  if ! command -v sudo >/dev/null; then
    echo "install-windows-deps: missing ${missing[*]}; run as root or install sudo" >&2
    exit 1
  fi
  as_root=(sudo)
fi

if ((need_i386)) && ! dpkg --print-foreign-architectures | grep -qx i386; then
  echo "install-windows-deps: adding the i386 architecture"
  "${as_root[@]}" dpkg --add-architecture i386
fi
echo "install-windows-deps: installing ${missing[*]}"
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive \
  apt-get -o DPkg::Lock::Timeout=600 install -y -q --no-install-recommends "${missing[@]}" </dev/null
