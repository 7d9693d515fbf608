# Sourced by the test, benchmark and CI scripts: `phase WHAT command...` runs
# the command and then prints how long it took, wall and CPU (user and sys of
# the command and its children), so a CI log shows where its time goes.
phase() {
  local what=$1
  shift
  local TIMEFORMAT="phase: $what: %R s wall, %U s user, %S s sys"
  time "$@"
}
