#!/usr/bin/env bash
# A big-endian host: cross-build for s390x (big-endian, 32-bit wchar_t,
# unsigned char, 128-bit long double) with Debian's g++ and run every test
# under qemu-user, linked dynamically against the target's libraries.
set -euo pipefail
source "$(dirname "$0")/../lib.sh"
bash .ci/ensure-packages.sh g++-s390x-linux-gnu:s390x-linux-gnu-g++ qemu-user:qemu-s390x googletest
cmake --workflow --preset s390x
