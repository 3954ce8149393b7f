# Shared steps of scripts/run and scripts/test. Source it; do not run it.
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

install_deps() {
  bash "$ROOT/scripts/deps.sh"
}

# One compiler cache for every checkout of the project, wherever it is cloned:
# paths under the checkout are hashed relative to it, and the build folder is
# left out of the hash of objects with debug information.
use_ccache() {
  export CCACHE_BASEDIR="$ROOT" CCACHE_NOHASHDIR=true
}

# The front end's packages, reinstalled when the lock file changed since the
# last install (and always under CI). better-sqlite3 compiles its SQLite when
# no prebuilt binary can be fetched: through the compiler cache too.
install_frontend() {
  cd "$ROOT/frontend"
  if [ ! -d node_modules ] || [ ! -f node_modules/.package-lock.json ] || [ package-lock.json -nt node_modules/.package-lock.json ] || [ -n "${CI:-}" ]; then
    if command -v ccache >/dev/null; then
      use_ccache
      local log="$ROOT/.cache/npm-ccache-stats.log"
      mkdir -p "$ROOT/.cache"
      rm -f "$log"
      CCACHE_STATSLOG="$log" CC="ccache ${CC:-cc}" CXX="ccache ${CXX:-c++}" npm ci --no-audit --no-fund
      ccache_summary "$log"
    else
      npm ci --no-audit --no-fund
    fi
  fi
  cd "$ROOT"
}

build_frontend() {
  (cd "$ROOT/frontend" && npm run build)
}

# build_native DIR TYPE [CMAKE OPTIONS...] [-- TARGETS...]: configures and
# builds one build folder (every target, or the targets after --) and prints
# how many of its compiles the compiler cache answered.
build_native() {
  local dir=$1 type=$2
  shift 2
  local options=() targets=()
  while [ $# -gt 0 ] && [ "$1" != -- ]; do
    options+=("$1")
    shift
  done
  [ $# -gt 0 ] && shift && targets=("$@")
  use_ccache
  cmake -S "$ROOT" -B "$ROOT/$dir" -G Ninja -DCMAKE_BUILD_TYPE="$type" "${options[@]}"
  # This build's own counts: the cache's totals are shared with every other
  # build on the machine.
  local log="$ROOT/$dir/ccache-stats.log"
  rm -f "$log"
  CCACHE_STATSLOG="$log" cmake --build "$ROOT/$dir" ${targets[@]:+--target "${targets[@]}"}
  ccache_summary "$log"
}

# Prints how many compiles a ccache stats log counts and how many of them the
# cache answered.
ccache_summary() {
  local counts="0 0"
  [ -f "$1" ] && counts=$(awk '/^(direct|preprocessed)_cache_hit$/ { h++ } /^cache_miss$/ { m++ }
    END { printf "%d %d", h, h + m }' "$1")
  set -- $counts
  if [ "$2" -eq 0 ]; then
    VM_STAGE_NOTE="ccache: nothing to compile"
  else
    VM_STAGE_NOTE="ccache: $1 of $2 compiles from the cache ($((100 * $1 / $2))%)"
  fi
  echo "$VM_STAGE_NOTE"
}

# The stages of a long command, each timed. `stages_begin` once at the start;
# then `stage NAME` before each stage ends the one running and starts NAME. When
# the command ends, whichever way, the table of every stage's wall time and
# the CPU time of its programs prints, with the total (a stage that failed is
# marked). A stage may leave a note for its row in VM_STAGE_NOTE.
stages_begin() {
  VM_STAGE_ROWS=() VM_STAGE_NAME="" VM_STAGE_NOTE=""
  VM_STAGES_START=$EPOCHREALTIME VM_STAGES_CPU=$(children_cpu)
  trap 'stages_end $?' EXIT
}

stage() {
  stage_close ""
  VM_STAGE_NAME=$1 VM_STAGE_NOTE="" VM_STAGE_START=$EPOCHREALTIME VM_STAGE_CPU=$(children_cpu)
  echo "== $1"
}

# CPU seconds (user + system) of every program this shell has waited for so far.
children_cpu() {
  local stat
  read -r stat </proc/$$/stat
  # Past the command name (in parentheses), cutime and cstime are the 14th and
  # 15th fields, in clock ticks.
  set -- ${stat##*) }
  echo $((${14} + ${15}))
}

stage_close() {
  [ -n "$VM_STAGE_NAME" ] || return 0
  local cpu=$(($(children_cpu) - VM_STAGE_CPU))
  VM_STAGE_ROWS+=("$VM_STAGE_NAME|$(seconds_since "$VM_STAGE_START")|$cpu|$1${1:+ }$VM_STAGE_NOTE")
  VM_STAGE_NAME=""
}

seconds_since() {
  awk -v a="$1" -v b="$EPOCHREALTIME" 'BEGIN { printf "%d", b - a + 0.5 }'
}

stages_end() {
  local status=$1
  [ "$status" -eq 0 ] && stage_close "" || stage_close "(failed)"
  local tick row name wall cpu note
  tick=$(getconf CLK_TCK)
  echo "== stage times (wall, CPU of its programs) on $(nproc) cores"
  for row in "${VM_STAGE_ROWS[@]}"; do
    IFS='|' read -r name wall cpu note <<<"$row"
    printf '  %-44s %8s %8s  %s\n' "$name" "$(clock "$wall")" "$(clock $((cpu / tick)))" "$note"
  done
  printf '  %-44s %8s %8s\n' total "$(clock "$(seconds_since "$VM_STAGES_START")")" \
    "$(clock $((($(children_cpu) - VM_STAGES_CPU) / tick)))"
  echo "   load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
  return "$status"
}

# m:ss (h:mm:ss past an hour) of a count of seconds.
clock() {
  local s=$1
  if [ "$s" -ge 3600 ]; then
    printf '%d:%02d:%02d' $((s / 3600)) $((s % 3600 / 60)) $((s % 60))
  else
    printf '%d:%02d' $((s / 60)) $((s % 60))
  fi
}
