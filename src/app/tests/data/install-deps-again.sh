#!/usr/bin/env bash
# Runs scripts/install-deps.sh with every package already present, with apt-get and sudo replaced by
# stand-ins that fail: a second run must find everything and touch neither.
set -euo pipefail
script="$1"
stubs=$(mktemp -d)
trap 'rm -rf "$stubs"' EXIT
for tool in apt-get sudo; do
  printf '#!/bin/sh\necho "%s was called: $*" >&2\nexit 97\n' "$tool" > "$stubs/$tool"
  chmod +x "$stubs/$tool"
done
PATH="$stubs:$PATH" bash "$script"
