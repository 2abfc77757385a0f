#!/usr/bin/env bash
# The install rules against real installs: one into a temporary prefix and
# one staged under DESTDIR hold the three programs (which run from there),
# a manual page for each that `man -l` formats and that documents every
# option of the program's --help, the desktop entry with its icon, and the
# Python module (when the build has one) in the interpreter's site-packages
# under the prefix, which imports from there and names the installed
# finworld-sweep; and nothing else.
set -euo pipefail
build="${1:?the build directory}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "install_into_prefix: $*" >&2; exit 1; }
programs=(finworld finworld-batch finworld-sweep)
python="$(sed -n 's/^FINWORLD_PYTHON:FILEPATH=//p' "$build/CMakeCache.txt")"
module_files=()
if [ -d "$build/python/finworld" ]; then
  site="$("$python" -c 'import sys; print("lib/python%d.%d/dist-packages" % sys.version_info[:2])')"
  for file in "$build"/python/finworld/*.py "$build"/python/finworld/_finworld*.so; do
    module_files+=("$site/finworld/$(basename "$file")")
  done
  module_files+=("$site/finworld/_installed.py")
fi

check_tree() {
  local root="$1" prefix="$2" program page text option
  local expected=()
  for program in "${programs[@]}"; do
    expected+=("bin/$program" "share/man/man1/$program.1")
    [ -x "$root/bin/$program" ] || fail "$root/bin/$program is not installed as a program"
    "$root/bin/$program" --version | grep -q "^$program " || fail "the installed $program does not run"
    page="$root/share/man/man1/$program.1"
    text="$(LC_ALL=C MANWIDTH=100 man -l "$page" 2>"$work/man.err")" || fail "man -l $page: $(cat "$work/man.err")"
    [ ! -s "$work/man.err" ] || fail "man -l $page complains: $(cat "$work/man.err")"
    grep -q "^NAME" <<<"$text" || fail "$page has no NAME section"
    grep -Eq "^ +$program - [a-z]" <<<"$text" || fail "$page does not name $program with a line of what it is"
    grep -q "^SYNOPSIS" <<<"$text" || fail "$page has no SYNOPSIS"
    # Every long option the program's help lists is in its page.
    while read -r option; do
      grep -qe "$option" <<<"$text" || fail "$page does not document $option"
    done < <("$root/bin/$program" --help | grep -oE -- '--[a-z][a-z-]*' | sort -u)
  done
  expected+=("share/applications/finworld.desktop" "share/icons/hicolor/scalable/apps/finworld.svg")
  local entry="$root/share/applications/finworld.desktop"
  for line in "[Desktop Entry]" "Type=Application" "Exec=finworld" "Icon=finworld" "Terminal=false"; do
    grep -qxF "$line" "$entry" || fail "$entry lacks the line $line"
  done
  grep -q "<svg" "$root/share/icons/hicolor/scalable/apps/finworld.svg" || fail "the icon is no SVG picture"
  if ((${#module_files[@]})); then
    expected+=("${module_files[@]}")
    # Imported from the installed tree (no byte code written there), it names the installed program.
    named="$(PYTHONPATH="$root/$site" "$python" -B -c 'import finworld, finworld._installed as i
assert finworld.__file__.startswith("'"$root"'"), finworld.__file__
print(i.SWEEP_PROGRAM)')" || fail "the installed module does not import"
    [ "$named" = "$prefix/bin/finworld-sweep" ] || fail "the installed module names $named, not $prefix/bin/finworld-sweep"
  fi
  # Nothing but these: no test program, no library, no header.
  diff <(printf '%s\n' "${expected[@]}" | sort) <(cd "$root" && find . -type f | sed 's|^\./||' | sort) \
    || fail "the install under $root holds other files than expected"
}

cmake --install "$build" --prefix "$work/prefix" > "$work/install.log" || fail "cmake --install failed: $(cat "$work/install.log")"
check_tree "$work/prefix" "$work/prefix"
if ((${#module_files[@]})); then
  PYTHONPATH="$work/prefix/$site" "$python" -B -c 'import finworld
assert finworld.sweep_program() == "'"$work/prefix/bin/finworld-sweep"'"
assert len(finworld.Model(worldXSize=9, worldYSize=9).run(3)) == 3' ||
    fail "the installed module does not run a model or find its finworld-sweep"
fi

# DESTDIR stages the install: the prefix is recorded, the files go below DESTDIR.
DESTDIR="$work/stage" cmake --install "$build" --prefix /opt/finworld-staged > "$work/install.log" \
  || fail "the staged install failed: $(cat "$work/install.log")"
[ ! -e /opt/finworld-staged ] || fail "a staged install wrote into the prefix itself"
check_tree "$work/stage/opt/finworld-staged" /opt/finworld-staged
