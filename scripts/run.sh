#!/usr/bin/env bash
# Installs what is missing, builds the application and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh --target pivora
exec "${PIVORA_BUILD_DIR:-build}/src/app/pivora" "$@"
