#!/usr/bin/env bash
# Installs the Debian packages a part of the work needs, only those missing, so a second
# run is quick.
#
#   bash scripts/install-deps.sh build        # building libqrb and qrbtool, converting
#   bash scripts/install-deps.sh build test   # and everything the test suite runs
#   bash scripts/install-deps.sh python       # the Python package, its tests and examples
#   bash scripts/install-deps.sh web          # the browser viewer's build and its tests
#   bash scripts/install-deps.sh desktop      # the desktop layers, the Debian packages, their tests
set -euo pipefail

# Building the library and qrbtool.
build=(
  build-essential cmake ninja-build pkg-config git
  libpng-dev libtiff-dev zlib1g-dev            # qrbtool's PNG and TIFF
  libqpdf-dev                                  # qrbtool's PDF
  libjbig2dec0-dev                             # decoding each JBIG2 page written, its proof
  libssl-dev                                   # qrbtool info's SHA-256
  libtesseract-dev tesseract-ocr-eng           # qrbtool's text layer (--ocr)
  nlohmann-json3-dev                           # the conversion job's record (manifest.jsonl)
)

# The whole test suite, the benchmarks and the other builds.
test=(
  libgtest-dev libgmock-dev libbenchmark-dev   # tests and benchmarks
  strace                                       # killing qrbtool at a chosen system call
  libjbig-dev jbigkit-bin netpbm               # comparisons with JBIG1 and G4
  qpdf poppler-utils libtiff-tools             # reading qrbtool's PDF and TIFF back
  libxml2-utils                                # xmllint: the ALTO and hOCR files are well-formed
  libimage-exiftool-perl                       # reading the PDF's XMP and the TIFF's tags
  mupdf-tools ghostscript                      # two more extractors of the PDF text layer (mutool, txtwrite), drawing its JBIG2 pages
  clang libclang-rt-14-dev                     # libFuzzer and sanitizers
  libomp-dev                                   # OpenMP for clang: qrbconv keeps Tesseract to one thread a page
  g++-mingw-w64-i686 binutils-mingw-w64-i686   # the Win32 filter DLL and the 32-bit WIC codec
  g++-mingw-w64-x86-64 binutils-mingw-w64-x86-64 # the 64-bit WIC codec
  mingw-w64-i686-dev mingw-w64-x86-64-dev      # wincodec.h and the Windows import libraries
  wine wine32:i386 wine64                      # running them (the WIC tests in 64-bit prefixes)
)

# The Python package (for Debian's /usr/bin/python3), the libraries it meets and its tests.
python=(
  python3-dev pybind11-dev                      # building the extension
  python3-numpy python3-pil                     # arrays in and out, the Pillow plugin
  python3-dask python3-distributed              # archive conversion on a cluster
  python3-pytest                                # its tests
  python3-pip python3-venv python3-setuptools python3-wheel  # pip install of ./python, offline
  fonts-dejavu-core                             # the text of bench/decode/make_pages.py
)

# The JavaScript package and the browser viewer: WebAssembly, the package's tests under
# Node and npm, the viewer's tests in headless Chromium.
web=(
  emscripten nodejs npm
  chromium chromium-driver python3-selenium python3-pytest python3-numpy
  libjs-pdf                                    # pdf.js, decoding qrbtool's JBIG2 PDF pages in Chromium
)

# The desktop layers (gdk-pixbuf loader, Qt plugins, ImageMagick coder, libvips loader), the
# programs their tests drive, and building and checking the Debian packages.
desktop=(
  libgdk-pixbuf-2.0-dev libgdk-pixbuf2.0-bin               # the loader, its thumbnailer
  qt6-base-dev qtbase5-dev                                   # the plugin, for Qt 6 and Qt 5
  shared-mime-info xdg-utils libglib2.0-bin file desktop-file-utils  # the file type as the desktop sees it
  dpkg-dev debhelper dh-python fakeroot lintian              # the packages
  bash-completion man-db                                     # the completion's helpers, man -l
  libmagickcore-6.q16-dev imagemagick                        # the ImageMagick coder, convert and identify
  libvips-dev libvips-tools                                  # the libvips loader, vips and vipsthumbnail
)

if [ $# -eq 0 ]; then
  set -- build test
fi
packages=()
for group in "$@"; do
  case "$group" in
    build) packages+=("${build[@]}") ;;
    test) packages+=("${test[@]}") ;;
    python) packages+=("${python[@]}") ;;
    web) packages+=("${web[@]}") ;;
    desktop) packages+=("${desktop[@]}") ;;
    *) echo "install-deps.sh: unknown group '$group' (build, test, python, web, desktop)" >&2; exit 2 ;;
  esac
done

sudo=""
if [ "$(id -u)" -ne 0 ]; then
  sudo="sudo"
fi

needs_i386=0
for p in "${packages[@]}"; do
  case "$p" in *:i386) needs_i386=1 ;; esac
done
if [ "$needs_i386" -eq 1 ] && ! dpkg --print-foreign-architectures | grep -qx i386; then
  $sudo dpkg --add-architecture i386
fi

missing=()
for p in "${packages[@]}"; do
  # A Node.js from elsewhere (its own package, with npm inside) serves as well as Debian's.
  if [ "$p" = npm ] && command -v npm >/dev/null; then
    continue
  fi
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ "${#missing[@]}" -gt 0 ]; then
  echo "installing: ${missing[*]}"
  $sudo apt-get update -qq
  # Several installs may run at once: wait for the package lock instead of failing.
  DEBIAN_FRONTEND=noninteractive $sudo apt-get -o DPkg::Lock::Timeout=900 install -y -qq --no-install-recommends \
    "${missing[@]}" >/dev/null
fi
