#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the Win32 cross build need.
# Runs apt only for what is missing, so a second run is quick.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git
  libgtest-dev libgmock-dev libbenchmark-dev   # tests and benchmarks
  libpng-dev libtiff-dev zlib1g-dev            # qrbtool's PNG and TIFF
  libjbig-dev jbigkit-bin netpbm               # comparisons with JBIG1 and G4
  clang libclang-rt-14-dev                     # libFuzzer and sanitizers
  g++-mingw-w64-i686 binutils-mingw-w64-i686   # the Win32 filter DLL
  wine wine32:i386                             # running it
)

sudo=""
if [ "$(id -u)" -ne 0 ]; then
  sudo="sudo"
fi

if ! dpkg --print-foreign-architectures | grep -qx i386; then
  $sudo dpkg --add-architecture i386
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ "${#missing[@]}" -gt 0 ]; then
  echo "installing: ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
