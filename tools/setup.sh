#!/usr/bin/env bash
# Installs what the build and the tests need from Debian's packages when it is
# missing, then configures and builds the project into build/.
# Run as root it installs; otherwise it names the packages to install.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${BUILD_DIR:-$root/build}

packages=(
  cmake g++ make pkg-config
  octave liboctave-dev libopenblas-dev libblas-dev
  googletest libgtest-dev libbenchmark-dev
  gnuplot-nox fonts-freefont-otf
  clang libclang-rt-14-dev valgrind time
  libeigen3-dev
  python3-dev pybind11-dev python3-numpy python3-pytest python3-scipy
  python3-matplotlib python3-venv python3-pip python3-setuptools python3-wheel
)
# The 32-bit build of the C++ tests needs the i386 multiarch packages.
packages32=(g++-multilib libgtest-dev:i386 libblas-dev:i386)

missing() {
  local out=()
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || out+=("$p")
  done
  echo "${out[@]:-}"
}

need=$(missing "${packages[@]}")
need32=""
if [ "${SKIP_32BIT:-0}" != 1 ]; then
  if dpkg --print-foreign-architectures 2>/dev/null | grep -qx i386; then
    need32=$(missing "${packages32[@]}")
  else
    need32="${packages32[*]}"
  fi
fi

if [ -n "$need$need32" ]; then
  if [ "$(id -u)" = 0 ]; then
    export DEBIAN_FRONTEND=noninteractive
    if [ -n "$need32" ]; then dpkg --add-architecture i386; fi
    apt-get update -q
    # shellcheck disable=SC2086
    apt-get install -y -q --no-install-recommends $need $need32
  else
    echo "setup: these Debian packages are missing; install them as root:" >&2
    [ -n "$need32" ] && echo "  dpkg --add-architecture i386" >&2
    echo "  apt-get update && apt-get install $need $need32" >&2
    exit 1
  fi
fi

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j "$(nproc)"
