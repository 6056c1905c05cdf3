# Sourced by .ci/run and by every leg, first thing, so that each of them runs
# the same from the repository root whether .ci/run starts it or a developer
# runs it alone (`bash .ci/legs/NN-name.sh` from anywhere).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

# ci_wine: installs what the Windows legs need and points Wine at a prefix of
# CI's own, outside the work tree (a prefix links the whole file system in as
# drive Z:, which tools that walk build/ would follow); a wineserver shared
# with other Wine users of the machine can take the tests down with it. An
# exported WINEPREFIX is kept.
ci_wine() {
  bash .ci/ensure-packages.sh g++-mingw-w64-x86-64:x86_64-w64-mingw32-g++-posix wine:wine wine64 googletest
  export WINEDEBUG=-all
  export WINEPREFIX="${WINEPREFIX:-${XDG_CACHE_HOME:-$HOME/.cache}/misc-ci/wine}"
  mkdir -p "$(dirname "$WINEPREFIX")"
}

# Builds use every core unless the caller says otherwise (a shared machine:
# export CMAKE_BUILD_PARALLEL_LEVEL first).
export CMAKE_BUILD_PARALLEL_LEVEL="${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
