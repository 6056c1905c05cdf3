#!/usr/bin/env bash
# The includes keep the layers that README.md's "Include order" table writes
# down: no header includes a higher layer or a private header, none form a
# circle, every header and source of misc/ and tools/ is placed. Under a second.
set -euo pipefail
cd "${CI_ROOT:-$(dirname "$0")/../..}"
python3 .ci/include_order.py
