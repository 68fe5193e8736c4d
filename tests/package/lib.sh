# What the package checks share; each check is a script of this folder that
# sources this file, run by CTest in a package tree (tests/package/CMakeLists.txt)
# with ORV_SOURCE_DIR, ORV_BUILD_DIR and ORV_VERSION set. A check reports
# each failure and goes on; its exit status counts them (finish).
set -euo pipefail
: "${ORV_SOURCE_DIR:?}" "${ORV_BUILD_DIR:?}" "${ORV_VERSION:?}"
check_name=$(basename "$0")
# The check's scratch folder, made anew each run, inside the build tree.
scratch=$ORV_BUILD_DIR/package-checks/$check_name
rm -rf "$scratch"
mkdir -p "$scratch"

failures=0
fail() {
  echo "$check_name: $*" >&2
  failures=$((failures + 1))
}
finish() {
  if [[ $failures -gt 0 ]]; then
    echo "$check_name: $failures failed" >&2
    exit 1
  fi
  echo "$check_name: passed" >&2
}

# Runs "$@" and fails the check, with its output, when it fails or says anything.
quiet() {
  local out
  if ! out=$("$@" 2>&1) || [[ -n $out ]]; then fail "$*: ${out:-failed}"; fi
}

# need FILE WHAT: the check cannot go on without FILE, which scripts/package makes.
need() {
  [[ -e $1 ]] || { echo "$check_name: no $2 $1: make it with scripts/package" >&2; exit 1; }
}
