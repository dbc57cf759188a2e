# Shared helpers of the project's scripts. Source it; do not run it.
set -euo pipefail

ORVANTA_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
ORVANTA_JOBS="${ORVANTA_JOBS:-$(nproc 2>/dev/null || echo 2)}"
export ORVANTA_ROOT ORVANTA_JOBS

log() { printf '\n==> %s\n' "$*"; }

# ensure_packages PKG...: installs the Debian packages that are missing, with
# apt-get when running as root; otherwise names them and fails. A name may
# carry an architecture (wine32:i386); that architecture is added to dpkg
# first when it is foreign and not yet known. apt-get waits up to ten minutes
# for the package manager's lock, so that an install running elsewhere on the
# machine delays the script instead of failing it.
APT_LOCK_WAIT=(-o DPkg::Lock::Timeout=600)
ensure_packages() {
  local missing=()
  local pkg
  for pkg in "$@"; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || missing+=("$pkg")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  for pkg in "${missing[@]}"; do
    case "$pkg" in
      *:*) ensure_architecture "${pkg##*:}" ;;
    esac
  done
  if [ "$(id -u)" -eq 0 ]; then
    log "Installing Debian packages: ${missing[*]}"
    if [ -z "${ORVANTA_APT_UPDATED:-}" ]; then
      apt-get "${APT_LOCK_WAIT[@]}" update -qq
      export ORVANTA_APT_UPDATED=1
    fi
    DEBIAN_FRONTEND=noninteractive apt-get "${APT_LOCK_WAIT[@]}" install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
  else
    echo "Missing Debian packages: ${missing[*]}" >&2
    echo "Install them with: sudo apt-get install ${missing[*]}" >&2
    return 1
  fi
}

# ensure_architecture ARCH: makes dpkg accept packages of ARCH (i386 for the
# 32-bit Wine), so that the next apt-get update fetches its package lists.
ensure_architecture() {
  local arch="$1"
  [ "$arch" = "$(dpkg --print-architecture)" ] && return 0
  dpkg --print-foreign-architectures | grep -qx "$arch" && return 0
  if [ "$(id -u)" -ne 0 ]; then
    echo "dpkg does not know the architecture $arch" >&2
    echo "Add it with: sudo dpkg --add-architecture $arch && sudo apt-get update" >&2
    return 1
  fi
  log "Adding the dpkg architecture $arch"
  dpkg --add-architecture "$arch"
  unset ORVANTA_APT_UPDATED  # the package lists of $arch are still missing
}

# The packages every native build needs.
BUILD_PACKAGES=(build-essential cmake libeigen3-dev libgtest-dev binutils pkgconf)
