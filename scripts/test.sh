#!/usr/bin/env bash
# Builds and runs every test: the stages in scripts/test.d/, in name order.
# Each stage installs the Debian packages it needs when run as root.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
for stage in "$ORVANTA_ROOT"/scripts/test.d/*.sh; do
  log "Stage $(basename "$stage" .sh)"
  bash "$stage"
done
log "All test stages passed"
