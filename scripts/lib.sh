# Shared helpers of the project's scripts. Source it; do not run it.
set -euo pipefail

ORVANTA_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
ORVANTA_JOBS="${ORVANTA_JOBS:-$(nproc 2>/dev/null || echo 2)}"
export ORVANTA_ROOT ORVANTA_JOBS

log() { printf '\n==> %s\n' "$*"; }

# ensure_packages PKG...: installs the Debian packages that are missing, with
# apt-get when running as root; otherwise names them and fails.
ensure_packages() {
  local missing=()
  local pkg
  for pkg in "$@"; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || missing+=("$pkg")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -eq 0 ]; then
    log "Installing Debian packages: ${missing[*]}"
    if [ -z "${ORVANTA_APT_UPDATED:-}" ]; then
      apt-get update -qq
      export ORVANTA_APT_UPDATED=1
    fi
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
  else
    echo "Missing Debian packages: ${missing[*]}" >&2
    echo "Install them with: sudo apt-get install ${missing[*]}" >&2
    return 1
  fi
}

# The packages every native build needs.
BUILD_PACKAGES=(build-essential cmake libeigen3-dev libgtest-dev binutils pkgconf)
