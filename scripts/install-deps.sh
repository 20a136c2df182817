#!/usr/bin/env bash
# Installs what Corvanta needs to build, run and test on Debian 12. Idempotent: quiet and quick
# when everything is already there. digikam-data is there for the real photograph it ships, which
# the mosaic tests cut into tiles; libtiff-tools for tiffcp, which writes the TIFFs of every
# compression and layout that the image reader tests open, and checkit-tiff for the valid TIFFs
# it ships; libimage-exiftool-perl for exiftool, which gives those tests' TIFFs EXIF data and
# digikam-data's ICC profile as photo editors do, and names a camera maker in the TIFFs they write,
# some of them through python3-PIL; netpbm writes and reads the PBM, Sun raster, SGI and PCX files
# they compare with; libjpeg-turbo-progs for djpeg, whose pixels the JPEG reader tests match;
# python3-skimage for the small grey photograph (coins.png) that the main window test loads;
# python3-tifffile with python3-numpy and gdal-bin write the TIFF reader tests' deep, signed,
# half-float and big-endian TIFFs, and tifffile reads the samples those tests compare with.
set -euo pipefail

packages=(
  build-essential cmake ninja-build ccache pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev qt6-l10n-tools
  libopencv-core-dev libopencv-imgproc-dev libopencv-video-dev libopencv-photo-dev
  libfreeimage-dev libtiff-dev libjpeg62-turbo-dev libpng-dev libseccomp-dev
  libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-tools
  xvfb xauth imagemagick
  libbenchmark-dev clang-14 libclang-rt-14-dev valgrind
  digikam-data libtiff-tools checkit-tiff libimage-exiftool-perl python3-pil netpbm libjpeg-turbo-progs
  python3-skimage python3-tifffile python3-numpy gdal-bin
)
# --bench: also what the benchmarks need: an H.264 encoder and decoder for the movies they make,
# enfuse, which the focus-stacking and HDR benchmarks compare against, and OpenCV's stitcher, which
# the mosaic benchmark compares against; jq reads their JSON output for the summary table;
# mate-backgrounds for the large progressive JPEG photograph the image file benchmark opens.
if [ "${1:-}" = "--bench" ]; then
  packages+=(gstreamer1.0-plugins-ugly gstreamer1.0-libav enfuse libopencv-stitching-dev jq mate-backgrounds)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
