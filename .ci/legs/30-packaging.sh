#!/usr/bin/env bash
# What ctest cannot do of the packaging checks (ctest builds and runs the
# add_subdirectory and find_package consumers of tests/packaging itself, as
# packaging_*): an install of the library alone into a temporary prefix,
# holding exactly the headers misc/misc.h includes; pkg-config against that
# install after it was moved; FetchContent of this checkout's commit; and
# find_package in the MinGW-w64 cross build, run under Wine.
set -euo pipefail
source "$(dirname "$0")/../lib.sh"
bash .ci/ensure-packages.sh cmake ninja-build:ninja g++ git pkg-config

work="$PWD/build/packaging"
rm -rf "$work"
mkdir -p "$work"
consumers="$PWD/tests/packaging"
lib_only=(-G Ninja -DCMAKE_BUILD_TYPE=Release -DMISC_BUILD_TESTS=OFF -DMISC_BUILD_EXAMPLES=OFF
  -DMISC_BUILD_TOOLS=OFF)

echo "-- install into a temporary prefix"
prefix="$work/prefix"
cmake -S . -B "$work/misc" "${lib_only[@]}" -DMISC_WARNINGS_AS_ERRORS=ON >/dev/null
cmake --build "$work/misc"
cmake --install "$work/misc" --prefix "$prefix" >/dev/null
version=$(sed -n 's/^set(PACKAGE_VERSION "\(.*\)")$/\1/p' "$prefix/lib/cmake/misc/miscConfigVersion.cmake")
[[ -n "$version" ]] || { echo "no version in the installed version file"; exit 1; }
echo "installed misc $version"

echo "-- the installed headers are exactly misc/misc.h, the file streams' header and what they include"
included=$(g++ -std=c++17 -MM -I"$prefix/include" "$prefix/include/misc/misc.h" \
    "$prefix/include/misc/files/oxFileStream.h" |
  tr ' \\' '\n\n' | grep -F "$prefix/include/" | sed "s|^$prefix/include/||" | sort -u)
installed=$(cd "$prefix/include" && find . -type f | sed 's|^\./||' | sort)
if [[ "$included" != "$installed" ]]; then
  diff <(echo "$included") <(echo "$installed") || true
  echo "installed headers differ from the headers included (< included, > installed)"
  exit 1
fi

echo "-- pkg-config against the prefix (moved, to check that the file is relocatable)"
mv "$prefix" "$work/moved-prefix"
prefix="$work/moved-prefix"
export PKG_CONFIG_PATH="$prefix/lib/pkgconfig"
[[ "$(pkg-config --modversion misc)" == "$version" ]] || { echo "pkg-config reports another version"; exit 1; }
# shellcheck disable=SC2046  # the flags must split into words
g++ -o "$work/pkg-config-consumer" "$consumers/consumer.cpp" $(pkg-config --cflags --libs misc)
"$work/pkg-config-consumer"
[[ "$(pkg-config --modversion misc-files)" == "$version" ]] || { echo "pkg-config reports another version of misc-files"; exit 1; }
# shellcheck disable=SC2046  # the flags must split into words
g++ -std=c++17 -o "$work/pkg-config-files-consumer" "$consumers/files_consumer.cpp" $(pkg-config --cflags --libs misc-files)
(cd "$work" && ./pkg-config-files-consumer)

echo "-- FetchContent from this checkout, commit $(git rev-parse --short HEAD)"
cmake -S "$consumers/fetch-content" -B "$work/fetch-content" -G Ninja \
  -DMISC_GIT_REPOSITORY="$PWD" -DMISC_GIT_TAG="$(git rev-parse HEAD)" >/dev/null
cmake --build "$work/fetch-content"
"$work/fetch-content/consumer"
(cd "$work/fetch-content" && ./files_consumer)

echo "-- MinGW-w64: find_package against a Windows install, run under Wine"
bash .ci/ensure-packages.sh g++-mingw-w64-x86-64:x86_64-w64-mingw32-g++-posix wine:wine wine64
export WINEDEBUG=-all
toolchain="$PWD/cmake/toolchains/mingw-w64-x86_64.cmake"
cmake -S . -B "$work/misc-windows" "${lib_only[@]}" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
  -DMISC_WARNINGS_AS_ERRORS=ON >/dev/null
cmake --build "$work/misc-windows"
cmake --install "$work/misc-windows" --prefix "$work/prefix-windows" >/dev/null
# The toolchain searches for packages below its sysroot only; misc_DIR names
# the package directory directly, as a cross-building user would.
cmake -S "$consumers/find-package" -B "$work/find-package-windows" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$toolchain" -Dmisc_DIR="$work/prefix-windows/lib/cmake/misc" \
  -DMISC_EXPECTED_VERSION="$version" >/dev/null
cmake --build "$work/find-package-windows"
wine "$work/find-package-windows/consumer.exe"
(cd "$work/find-package-windows" && wine ./files_consumer.exe)

echo "-- packaging: all consumers built and ran"
