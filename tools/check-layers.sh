#!/usr/bin/env bash
# Checks that includes between the top-level source folders run one way.
# Each folder may include itself and the folders it builds on, as listed
# below; anything else (and any folder missing from the list) is reported.
# Usage: tools/check-layers.sh   (from anywhere; exits 1 on a violation)
set -euo pipefail
cd "$(dirname "$0")/.."

declare -A allowed=(
  [platform]="platform"
  [model]="platform"
  [sampling]=""
  [picture]="platform model"
  [probe]="platform"
  [control]="platform"
  [observer]="platform model picture probe control"
  [app]="platform model picture probe control observer"
  [headless]="platform model"
  [batch]="platform model picture headless"
  [experiment]="platform model picture headless sampling"
  [sweep]="platform model picture headless sampling experiment"
  [python]="platform model picture headless experiment sampling"
  [bench]="platform model picture probe control observer headless experiment sampling"
  [tests]="platform model picture probe control observer app headless batch experiment sampling tests support"
)

status=0
while IFS= read -r file; do
  folder=${file%%/*}
  [ "$folder" = "$file" ] && continue
  if [ -z "${allowed[$folder]+set}" ]; then
    echo "check-layers: $file: the folder $folder/ has no place in the layers (add it to tools/check-layers.sh)"
    status=1
    continue
  fi
  while IFS= read -r target; do
    top=${target%%/*}
    [ "$top" = "$target" ] && continue           # a file beside it
    [ "$top" = "$folder" ] && continue
    [ -d "$top" ] || continue                     # a library header, not one of ours
    case " ${allowed[$folder]} " in
      *" $top "*) ;;
      *) echo "check-layers: $file includes $target: $folder/ may not include $top/"; status=1 ;;
    esac
  done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file")
done < <(git ls-files -- '*.h' '*.cpp' '*.hpp' '*.cc')
[ $status -eq 0 ] && echo "check-layers: includes between the folders run one way"
exit $status
