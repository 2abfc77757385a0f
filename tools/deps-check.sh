#!/usr/bin/env bash
# Fails when the build or the tests use a file of a Debian package that a fresh machine would not
# have after `make deps` (the build and the programs) and `make test` (the tests on top).
#
#   tools/deps-check.sh BUILD_DIR "PACKAGES" "TEST_PACKAGES"      (make deps-check)
#
# What counts as used:
#   build   the headers in the compiler's dependency files (*.o.d, compiler_depend.make) and the
#           ones moc read; every CMake file the configure step read (CMAKE_MAKEFILE_DEPENDS,
#           package configuration files included); the tools in the cache (compiler, archiver,
#           make, cmake) and the compiler's own passes; what the link lines name; the shared
#           libraries of every program and test binary (ldd).
#   tests   the interpreter of the Python tests and the files their imports load; the programs
#           that the test scripts (tests/**/*.sh) start and that the sources, the
#           tests' and the programs', name where they start processes; the Qt platform plugins
#           the programs load under the tests (offscreen, xcb); their shared libraries.
# Other files loaded at run time (fonts, keyboard data) are not mapped.
# Each file is mapped to the packages that own it, following symbolic links (an alternative such
# as /usr/bin/c++ counts for the package its target belongs to) and the merged /usr. A build file
# must come from the dependency closure of PACKAGES, a test file from that of PACKAGES and
# TEST_PACKAGES (Depends and Pre-Depends, as apt-get --no-install-recommends installs them), or
# from the packages every Debian system has (Essential or Priority required). Files in the build
# and source trees and under /usr/local are not the system's; a file under /usr that no package
# owns is reported, one elsewhere (/etc/ld.so.cache, /proc) is not.
set -euo pipefail

build_dir=$(cd "${1:?usage: deps-check.sh BUILD_DIR PACKAGES TEST_PACKAGES}" && pwd -P)
read -ra packages <<<"${2:?the package list of make deps is needed}"
read -ra test_packages <<<"${3-}"
source_dir=$(cd "$(dirname "$0")/.." && pwd -P)
for tool in apt-cache dpkg-query perl ldd; do
  command -v "$tool" >/dev/null || { echo "deps-check: $tool is needed" >&2; exit 2; }
done
[[ -f "$build_dir/CMakeFiles/Makefile.cmake" ]] ||
  { echo "deps-check: $build_dir is not a build directory of the Unix Makefiles generator (run make build)" >&2; exit 2; }
[[ -x "$build_dir/finworld" ]] ||
  { echo "deps-check: $build_dir holds no built finworld, whose libraries and Qt plugins are checked (run make build)" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

not_installed=()
for package in "${packages[@]}" "${test_packages[@]}"; do
  [[ "$(dpkg-query -W -f='${db:Status-Abbrev}' "$package" 2>/dev/null)" == ii* ]] || not_installed+=("$package")
done
if ((${#not_installed[@]})); then
  echo "deps-check: not installed: ${not_installed[*]} (make test installs them)" >&2
  exit 2
fi

# The closure of the given packages and of what every system has, one name a line.
dpkg-query -W -f='${db:Status-Abbrev}|${Essential}|${Priority}|${Package}\n' |
  awk -F'|' '$1 ~ /^ii/ && ($2 == "yes" || $3 == "required") { print $4 }' >"$work/base"
closure() {
  apt-cache depends --recurse --installed --no-recommends --no-suggests --no-conflicts --no-breaks \
    --no-replaces --no-enhances "$@" $(cat "$work/base") >"$work/depends" 2>"$work/depends.err" ||
    { echo "deps-check: apt-cache depends failed: $(cat "$work/depends.err")" >&2; exit 2; }
  sed -E 's/^ *(\|?(Pre)?Depends: )?<?([^ >]+)>?.*/\3/; s/:.*//' "$work/depends" | sort -u
}
closure "${packages[@]}" >"$work/closure.build"
closure "${packages[@]}" "${test_packages[@]}" >"$work/closure.test"

# Records "scope<TAB>where<TAB>path" of the files used; perl below maps and judges them.
used="$work/used"
: >"$used"
record() { # scope where, paths on standard input
  awk -v scope="$1" -v where="$2" 'NF { print scope "\t" where "\t" $0 }' >>"$used"
}
# The shared libraries `file` loads at start, and the ones ldd cannot find.
# A fourth word names the program whose libraries they are: when its own package is missing,
# only that package is reported.
record_libraries() { # scope where file [program]
  local out
  out=$(ldd "$3" 2>/dev/null) || return 0
  awk '/=> not found/ { print $1 }' <<<"$out" | record "$1" "$2: not found by ldd"
  awk -v program="${4-}" '$2 == "=>" && $3 ~ /^\// { print $3 "\t" program } $1 ~ /^\// { print $1 "\t" program }' \
    <<<"$out" | record "$1" "$2"
}

# --- the build ------------------------------------------------------------------------------
find "$build_dir" -name '*.o.d' -o -name compiler_depend.make | sed 's/^/depfile\t/' >>"$work/readlists"
find "$build_dir" -path '*_autogen.dir/ParseCache.txt' | sed 's/^/mocfile\t/' >>"$work/readlists"
find "$build_dir" -name link.txt | sed 's/^/linkfile\t/' >>"$work/readlists"
grep -q '^depfile' "$work/readlists" ||
  { echo "deps-check: no compiler dependency files in $build_dir (run make build)" >&2; exit 2; }
perl -e '
  my %where = (depfile => "in the compiler'"'"'s dependency files", mocfile => "read by moc", linkfile => "on a link line");
  my %seen;
  while (my $entry = <STDIN>) {
    chomp $entry;
    my ($kind, $file) = split /\t/, $entry, 2;
    open my $in, "<", $file or next;
    while (my $line = <$in>) {
      my @paths = $kind eq "mocfile" ? ($line =~ /^\s*mdp:(\/\S+)/) : grep { m{^/} } map { s/:$//r } split " ", $line;
      print "build\t$where{$kind}\t$_\n" for grep { !$seen{$kind}{$_}++ } @paths;
    }
  }
' <"$work/readlists" >>"$used"
sed -n '/^set(CMAKE_MAKEFILE_DEPENDS/,/^)/p' "$build_dir/CMakeFiles/Makefile.cmake" |
  sed -n 's/^ *"\(\/.*\)"$/\1/p' | record build "read by the configure step"
sed -n -E 's/^CMAKE_[A-Z_]+:(FILEPATH|INTERNAL)=(\/.*)$/\2/p' "$build_dir/CMakeCache.txt" |
  while read -r path; do [[ -f "$path" ]] && echo "$path"; done | record build "a tool in CMakeCache.txt"
sed -n 's/.*"QT_MOC_EXECUTABLE" : "\(\/[^"]*\)".*/\1/p' "$build_dir"/CMakeFiles/*_autogen.dir/AutogenInfo.json \
  2>/dev/null | sort -u | record build "moc"
compiler=$(sed -n 's/^CMAKE_CXX_COMPILER:FILEPATH=//p' "$build_dir/CMakeCache.txt")
for pass in cc1plus collect2 as ld; do
  path=$("$compiler" -print-prog-name="$pass")
  [[ "$path" == /* ]] || path=$(type -P "$path" || true)
  echo "$path"
done | record build "run by the compiler $compiler"
while read -r binary; do
  head -c 4 "$binary" | grep -q 'ELF' || continue
  record_libraries build "ldd ${binary#"$build_dir"/}" "$binary"
done < <(find "$build_dir" -type f -perm -u+x ! -name '*.sh' ! -path '*/CMakeFiles/*')

# --- the tests ------------------------------------------------------------------------------
# The programs the test scripts start: the first word of every command (after | ; & ( { $( ` !
# and the words that begin commands) and every /bin/ or /sbin/ path; in the C++ sources (the
# tests start the programs, and a program may start others: the sweep starts sbatch), every
# /bin/ or /sbin/ path, and where a call searches PATH (execlp, execvp, posix_spawnp, popen,
# system, QProcess) every string that is one word. Functions of the scripts, builtins and words
# that name no installed program are not programs.
SOURCE_DIR=$source_dir perl -e '
  my (%functions, %words);
  my $starters = qr/(?:^|[|;&(){}`!]|\$\(|\b(?:then|do|else|elif|if|while|until|exec|command|time|xargs|nohup|env|timeout\s+\S+|-v)\s)/;
  for my $file (@ARGV) {
    open my $in, "<", $file or next;
    my $shell = $file =~ /\.sh$/;
    my $text = do { local $/; <$in> };
    my $searches = !$shell && $text =~ /\b(?:exec[lv]pe?|posix_spawnp|popen|system|QProcess)\s*[(:]/;
    (my $short = $file) =~ s{^\Q$ENV{SOURCE_DIR}\E/}{};
    for my $line (split /\n/, $text) {
      if ($shell) {
        $line =~ s/(?:^|\s)#.*//;
        $functions{$1} = 1 if $line =~ /^\s*(?:function\s+)?([\w-]+)\s*\(\)/;
        while ($line =~ /$starters\s*((?:[A-Za-z_]\w*=\S*\s+)*)([A-Za-z_][\w.+-]*|\/[\w\/.+-]+)/g) {
          $words{$2}{$short} = 1;
        }
      } elsif ($searches) {
        $words{$1}{$short} = 1 while $line =~ /"([A-Za-z_][\w.+-]*)"/g;
      }
      $words{$1}{$short} = 1 while $line =~ m{((?:/usr)?/s?bin/[\w.+-]+)}g;
    }
  }
  for my $word (sort keys %words) {
    next if $functions{$word};
    print join("\t", $word, join(" ", sort keys %{$words{$word}})), "\n";
  }
' $(find "$source_dir/tests" -name '*.sh'
    find "$source_dir" \( -name 'build*' -o -name '.*' \) -prune -o \( -name '*.cpp' -o -name '*.h' \) -print) >"$work/words"
while IFS=$'\t' read -r word files; do
  case $(type -t "$word" 2>/dev/null || true) in builtin | keyword) continue ;; esac
  if [[ "$word" == /* ]]; then path=$word; else path=$(type -P "$word" || true); fi
  [[ -n "$path" && -f "$path" && -x "$path" ]] || continue
  echo "$path" | record test "started by $files"
  record_libraries test "ldd $path (started by $files)" "$path" "$path"
done <"$work/words"
# The platform plugins Qt loads at run time, which ldd does not see: the tests' offscreen
# platform and the X server's xcb, with its GL integrations.
qt_gui=$(ldd "$build_dir/finworld" 2>/dev/null | awk '$1 ~ /^libQt6Gui\.so/ { print $3 }')
if [[ -n "$qt_gui" ]]; then
  for plugin in "$(dirname "$qt_gui")"/qt6/plugins/{platforms/libqoffscreen.so,platforms/libqxcb.so,xcbglintegrations/*.so}; do
    [[ -f "$plugin" ]] || continue
    echo "$plugin" | record test "a Qt plugin the programs load under the tests"
    record_libraries test "ldd $plugin" "$plugin" "$plugin"
  done
fi

# The Python module's tests and notebook: the interpreter the module is built for and every file
# it loads importing what they import (the module itself, pytest, matplotlib, the notebook's
# client and kernel).
python=$(sed -n 's/^FINWORLD_PYTHON:FILEPATH=//p' "$build_dir/CMakeCache.txt")
if [[ -n "$python" && -d "$build_dir/python/finworld" ]]; then
  echo "$python" | record test "the Python tests' interpreter"
  record_libraries test "ldd $python" "$python" "$python"
  PYDEVD_DISABLE_FILE_VALIDATION=1 PYTHONPATH="$build_dir/python" "$python" -c '
import sys
import finworld, pytest, matplotlib.pyplot, matplotlib.image, nbclient, nbformat, ipykernel.kernelapp
for module in list(sys.modules.values()):
    path = getattr(module, "__file__", None)
    if path:
        print(path)
' | record test "imported by the Python tests (under $python)"
fi

# --- files to packages ----------------------------------------------------------------------
perl -e '
  use strict; use warnings; use Cwd qw(abs_path);
  my ($work, $build, $source) = @ARGV;
  my %owners;
  for my $list (glob "/var/lib/dpkg/info/*.list") {
    (my $package = $list) =~ s{^.*/|\.list$}{}g;
    $package =~ s/:.*//;
    open my $in, "<", $list or next;
    while (my $path = <$in>) { chomp $path; push @{$owners{$path}}, $package; }
  }
  my %closure;
  for my $scope ("build", "test") {
    open my $in, "<", "$work/closure.$scope" or die;
    while (<$in>) { chomp; $closure{$scope}{$_} = 1; }
  }
  sub lexical { my @parts; for (split m{/}, $_[0]) { next if $_ eq "" || $_ eq "."; if ($_ eq "..") { pop @parts } else { push @parts, $_ } } "/" . join "/", @parts }
  sub aliases { my $p = shift; my @a = ($p); push @a, $1 if $p =~ m{^/usr(/(?:s?bin|lib\w*)/.*)}; push @a, "/usr$p" if $p =~ m{^/(?:s?bin|lib\w*)/}; @a }
  sub ours { my $p = shift; for my $tree ($build, $source, "/usr/local") { return 1 if index($p, "$tree/") == 0 } 0 }
  # The path, each link of its symlink chain and the resolved file; the packages owning any.
  sub packages_of {
    my $path = lexical(shift);
    my (@chain, %seen);
    for (my $p = $path; defined $p && !$seen{$p}++ && @chain < 40; ) {
      push @chain, $p;
      my $target = readlink $p;
      last unless defined $target;
      $p = lexical($target =~ m{^/} ? $target : ($p =~ s{/[^/]*$}{}r) . "/$target");
    }
    my $resolved = abs_path($path);
    push @chain, $resolved if defined $resolved;
    my %packages;
    for my $p (@chain) { for my $a (aliases($p)) { $packages{$_} = 1 for @{$owners{$a} || []} } }
    return ($path, $resolved // $path, sort keys %packages);
  }
  my (%missing, %unowned, %files, %used_packages);
  open my $in, "<", "$work/used" or die;
  while (my $record = <$in>) {
    chomp $record;
    my ($scope, $where, $file, $program) = split /\t/, $record;
    if ($where =~ /not found by ldd/) { $missing{$scope}{"(not installed: $file)"}{$where} = 1; next }
    next unless $file =~ m{^/} && -e $file;
    my ($path, $resolved, @packages) = packages_of($file);
    next if ours($path) || ours($resolved);
    if ($program) {
      my (undef, undef, @own) = packages_of($program);
      next if grep { !$closure{$scope}{$_} } @own;
    }
    next if $files{$scope}{$path}++;
    if (!@packages) {
      $unowned{$scope}{"$path ($where)"} = 1 if $path =~ m{^/usr/} || $resolved =~ m{^/usr/};
      next;
    }
    for my $package (@packages) {
      $used_packages{$scope}{$package} = 1;
      $missing{$scope}{$package}{"$path ($where)"} = 1 unless $closure{$scope}{$package};
    }
  }
  my %list = (build => "PACKAGES (make deps)", test => "TEST_PACKAGES (make test)");
  my $failed = 0;
  for my $scope ("build", "test") {
    for my $package (sort keys %{$missing{$scope} || {}}) {
      my @where = sort keys %{$missing{$scope}{$package}};
      printf "deps-check: the %s %s, which %s does not install; add it there. %d file%s, e.g.\n",
        $scope eq "build" ? "build uses" : "tests use", $package, $list{$scope}, scalar @where, @where == 1 ? "" : "s";
      print "    $_\n" for @where[0 .. ($#where < 2 ? $#where : 2)];
      $failed = 1;
    }
    for my $file (sort keys %{$unowned{$scope} || {}}) {
      printf "deps-check: the %s %s, which belongs to no package\n", $scope eq "build" ? "build uses" : "tests use", $file;
      $failed = 1;
    }
  }
  if (!$failed) {
    printf "deps-check: ok: the build uses %d files of %d packages, the tests %d files of %d packages more; all installed by make deps and make test\n",
      scalar keys %{$files{build}}, scalar keys %{$used_packages{build}},
      scalar keys %{$files{test} || {}}, scalar grep { !$used_packages{build}{$_} } keys %{$used_packages{test} || {}};
  }
  exit $failed;
' "$work" "$build_dir" "$source_dir"
