#!/usr/bin/env bash
# The includes keep the layers that .ci/include_layers.txt writes down: no
# header includes a higher layer or a private header (one under internal/),
# none form a circle, every header and source of misc/ and tools/ is placed.
# Under a second.
set -euo pipefail
source "$(dirname "$0")/../lib.sh"
python3 .ci/include_order.py
