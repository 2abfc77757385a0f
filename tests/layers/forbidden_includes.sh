#!/usr/bin/env bash
# Compiles, in a folder's own view of the source tree (build/layers/VIEW),
# a file that includes one of the folder's own headers and then one it may
# not include: the file must compile without the forbidden line and fail
# with it, the forbidden header not found.
# Usage: forbidden_includes.sh COMPILER LAYERS_DIR
set -euo pipefail
compiler="$1"
layers="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# view | a header of its own | the forbidden include (one per line of the file)
cases=(
  'platform|platform/Errors.h|#include "model/ModelSwarm.h"'
  'model|model/ModelSwarm.h|#include <observer/ObserverSwarm.h>'
  'model|model/FinSpace.h|#include <QImage>'
  'headless|headless/Simulation.h|#define PICTURE "picture/ModelPicture.h"\n#include PICTURE'
  'headless|headless/Settings.h|/* a comment */ #include "batch/BatchOptions.h"'
  'picture|model/ModelSwarm.h|#include "observer/ObserverSwarm.h"'
  'probe|platform/ProbeRegistry.h|#include "model/ModelSwarm.h"'
  'control|platform/Schedule.h|#include "probe/ProbeFacility.h"'
  'observer|model/ModelSwarm.h|#include "app/Startup.h"'
  'batch|headless/Simulation.h|#include "experiment/Design.h"'
  'experiment|experiment/Design.h|#include "batch/BatchOptions.h"'
  'experiment|headless/Settings.h|#include "observer/ObserverSwarm.h"'
  'sampling|sampling/SobolSequence.h|#include "platform/Errors.h"'
)
for entry in "${cases[@]}"; do
  IFS='|' read -r view own forbidden <<< "$entry"
  [ -d "$layers/$view" ] || fail "no view $layers/$view"
  printf '#include "%s"\nint main() { return 0; }\n' "$own" > "$work/allowed.cpp"
  printf '#include "%s"\n%b\nint main() { return 0; }\n' "$own" "$forbidden" > "$work/forbidden.cpp"
  "$compiler" -std=c++20 -fsyntax-only -I"$layers/$view" "$work/allowed.cpp" 2> "$work/allowed.err" \
    || { cat "$work/allowed.err" >&2; fail "$view: its own header $own does not compile in its view"; }
  if "$compiler" -std=c++20 -fsyntax-only -I"$layers/$view" "$work/forbidden.cpp" 2> "$work/forbidden.err"; then
    fail "$view: compiles with the forbidden line: $forbidden"
  fi
  grep -q "No such file or directory" "$work/forbidden.err" \
    || { cat "$work/forbidden.err" >&2; fail "$view: failed for another reason than the forbidden header"; }
  echo "ok: $view refuses $forbidden"
done
