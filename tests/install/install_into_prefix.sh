#!/usr/bin/env bash
# The install rules against real installs: one into a temporary prefix and
# one staged under DESTDIR hold the three programs (which run from there),
# a manual page for each that `man -l` formats and that documents every
# option of the program's --help, and the desktop entry with its icon; and
# nothing else.
set -euo pipefail
build="${1:?the build directory}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "install_into_prefix: $*" >&2; exit 1; }
programs=(finworld finworld-batch finworld-sweep)

check_tree() {
  local root="$1" program page text option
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
  # Nothing but these: no test program, no library, no header.
  diff <(printf '%s\n' "${expected[@]}" | sort) <(cd "$root" && find . -type f | sed 's|^\./||' | sort) \
    || fail "the install under $root holds other files than expected"
}

cmake --install "$build" --prefix "$work/prefix" > "$work/install.log" || fail "cmake --install failed: $(cat "$work/install.log")"
check_tree "$work/prefix"

# DESTDIR stages the install: the prefix is recorded, the files go below DESTDIR.
DESTDIR="$work/stage" cmake --install "$build" --prefix /opt/finworld-staged > "$work/install.log" \
  || fail "the staged install failed: $(cat "$work/install.log")"
[ ! -e /opt/finworld-staged ] || fail "a staged install wrote into the prefix itself"
check_tree "$work/stage/opt/finworld-staged"
