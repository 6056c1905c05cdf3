#!/usr/bin/env bash
# Installs the Debian packages that are missing, and only those.
# Usage: ensure-packages.sh PACKAGE[:PROGRAM] ...
#   PROGRAM (optional) is a command the package provides; the package counts
#   as present when the command is on PATH, otherwise when dpkg knows it.
set -euo pipefail
missing=()
for entry in "$@"; do
  package=${entry%%:*}
  program=${entry#*:}
  if [[ "$program" != "$entry" ]] && command -v "$program" >/dev/null; then continue; fi
  if [[ "$program" == "$entry" ]] && dpkg -s "$package" >/dev/null 2>&1; then continue; fi
  missing+=("$package")
done
if ((${#missing[@]})); then
  echo "installing: ${missing[*]}"
  # Another install on the machine holds dpkg's lock for a while: wait for it
  # rather than fail the leg.
  wait_lock=(-o DPkg::Lock::Timeout=600)
  apt-get "${wait_lock[@]}" update -qq
  DEBIAN_FRONTEND=noninteractive apt-get "${wait_lock[@]}" install -y -qq "${missing[@]}" >/dev/null
fi
