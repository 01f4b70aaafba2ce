# Shared by scripts/test and scripts/run: install what is missing, then configure a build folder.
set -euo pipefail
MERIDUNE_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# shellcheck source=deps
source "$MERIDUNE_ROOT/scripts/deps"
meridune_install_deps

meridune_jobs() {
  # MERIDUNE_JOBS caps parallel compile jobs on a shared machine.
  echo "${MERIDUNE_JOBS:-$(nproc 2>/dev/null || echo 2)}"
}

# meridune_configure BUILD_DIR CMAKE_ARGS...
meridune_configure() {
  local dir="$1"
  shift
  local launcher=()
  # A compiler cache, where the machine has one, makes rebuilds of other checkouts cheap.
  command -v ccache >/dev/null 2>&1 && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  cmake -S "$MERIDUNE_ROOT" -B "$dir" -G Ninja "${launcher[@]}" "$@" >/dev/null
}
