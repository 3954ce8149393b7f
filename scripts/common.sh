# Shared steps of scripts/run and scripts/test. Source it; do not run it.
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

install_deps() {
  bash "$ROOT/scripts/deps.sh"
}

build_frontend() {
  cd "$ROOT/frontend"
  # Reinstall when the lock file changed since the last install.
  if [ ! -d node_modules ] || [ ! -f node_modules/.package-lock.json ] || [ package-lock.json -nt node_modules/.package-lock.json ] || [ -n "${CI:-}" ]; then
    npm ci --no-audit --no-fund
  fi
  npm run build
  cd "$ROOT"
}

build_native() {
  local dir=$1 type=$2
  shift 2
  # One compiler cache for every checkout of the project, wherever it is cloned:
  # paths under the checkout are hashed relative to it, and the build folder
  # is left out of the hash of objects with debug information.
  export CCACHE_BASEDIR="$ROOT" CCACHE_NOHASHDIR=true
  cmake -S "$ROOT" -B "$ROOT/$dir" -G Ninja -DCMAKE_BUILD_TYPE="$type" "$@"
  cmake --build "$ROOT/$dir"
}
