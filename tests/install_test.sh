#!/bin/sh
# Checks of veskar as a sysop meets it: its manual page, an install into a
# DESTDIR and the Debian package. CTest runs one check per call:
#
#   install_test.sh manual  SOURCE_DIR VESKAR_BINARY
#   install_test.sh install SOURCE_DIR BUILD_DIR
#   install_test.sh deb     SOURCE_DIR BUILD_DIR
#
# A failed check prints what differed and exits 1; a missing tool exits 77,
# which CTest reports as skipped (scripts/test.sh installs every tool).
set -eu

check=$1
source_dir=$2
cmake=${CMAKE_COMMAND:-cmake}
cpack=${CPACK_COMMAND:-cpack}

scratch=$(mktemp -d "${TMPDIR:-/tmp}/veskar-install-XXXXXX")
trap 'rm -rf "$scratch"' EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

need() {
  for tool in "$@"; do
    command -v "$tool" >/dev/null 2>&1 || {
      echo "SKIP: $tool is not installed (scripts/test.sh installs it)"
      exit 77
    }
  done
}

# expect FILE FORMAT: FILE holds exactly the bytes that printf makes of FORMAT.
expect() {
  # shellcheck disable=SC2059 # the format is the expected content
  printf "$2" >"$scratch/expected"
  cmp -s "$scratch/expected" "$1" || {
    echo "FAIL: $1 holds" >&2
    od -c "$1" >&2 || true
    echo "but should hold" >&2
    od -c "$scratch/expected" >&2
    exit 1
  }
}

# same FILE...: each installed FILE has the bytes of its source, named by the
# pairs "installed=source".
same() {
  for pair in "$@"; do
    cmp -s "${pair%%=*}" "${pair#*=}" || fail "${pair%%=*} differs from ${pair#*=}"
  done
}

# The files below a directory, one "./path" a line.
files_below() { (cd "$1" && find . ! -type d | LC_ALL=C sort); }

# only_below DIR PREFIX: every file below DIR is below DIR/PREFIX.
only_below() {
  stray=$(files_below "$1" | grep -v "^\.$2/" || true)
  [ -z "$stray" ] || fail "files outside $2 below $1:
$stray"
}

installed_files='./bin/veskar
./bin/veskar-check
./bin/veskar-door
./share/doc/veskar/README.md
./share/doc/veskar/examples/veskar.bbs
./share/doc/veskar/formats.md
./share/man/man1/veskar-check.1
./share/man/man1/veskar-door.1
./share/man/man1/veskar.1'

# expect_tree PREFIX_DIR: the installed files and their sources, the modes.
expect_tree() {
  listed=$(files_below "$1")
  for file in $installed_files; do
    echo "$listed" | grep -qxF "$file" || fail "$1 has no $file; it holds
$listed"
  done
  same "$1/share/man/man1/veskar.1=$source_dir/doc/veskar.1" \
    "$1/share/man/man1/veskar-door.1=$source_dir/doc/veskar-door.1" \
    "$1/share/man/man1/veskar-check.1=$source_dir/doc/veskar-check.1" \
    "$1/share/doc/veskar/README.md=$source_dir/README.md" \
    "$1/share/doc/veskar/formats.md=$source_dir/doc/formats.md" \
    "$1/share/doc/veskar/examples/veskar.bbs=$source_dir/doc/sample/veskar.bbs"
  [ ! -e "$1/share/doc/veskar/examples/door-wrapper.sh" ] || fail "$1 still has the old sample door wrapper"
  for file in bin/veskar bin/veskar-door bin/veskar-check; do
    [ "$(stat -c %a "$1/$file")" = 755 ] || fail "$1/$file has mode $(stat -c %a "$1/$file"), not 755"
  done
  for file in share/man/man1/veskar.1 share/man/man1/veskar-door.1 share/man/man1/veskar-check.1 \
    share/doc/veskar/README.md share/doc/veskar/formats.md share/doc/veskar/examples/veskar.bbs; do
    [ "$(stat -c %a "$1/$file")" = 644 ] || fail "$1/$file has mode $(stat -c %a "$1/$file"), not 644"
  done
}

# door_visit BINARY INFO_FILE: the worked door visit, a start at 10:05 and a
# finish with the tail 3 at 10:20 on 1 March 1990, in a fresh home directory
# ($scratch/home), with every file and the report compared byte for byte.
faketime_preload=/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1
door_visit() {
  [ -r "$faketime_preload" ] || fail "$faketime_preload not found"
  home=$scratch/home
  rm -rf "$home"
  mkdir "$home"
  cp "$2" "$home/veskar.bbs"
  # libfaketime preloaded directly: the faketime wrapper's named semaphores
  # can collide with ones a killed run left in /dev/shm.
  TZ=UTC VKPATH=$home LD_PRELOAD=$faketime_preload FAKETIME="1990-03-01 10:05:00" "$1" >"$scratch/start.out" || fail "start run: status $?"
  expect "$scratch/start.out" ''
  expect "$home/veskar.tmp" '"10:05",605\r\n'
  TZ=UTC VKPATH=$home LD_PRELOAD=$faketime_preload FAKETIME="1990-03-01 10:20:00" "$1" 3 >"$scratch/finish.out" || fail "finish run: status $?"
  expect "$home/veskar.log" '03-01-1990  10:05  10:20  15  3                          HN \r\n'
  expect "$home/veskar.dat" '"03-01-1990","10:05","10:20",15,3,"HN "\r\n'
  expect "$scratch/finish.out" 'VESKARV.1.01-(C)2026veskarauthors\r\n\r\ntotal time:  15 minutes.  Using door#  3 \r\n'
  echo "ok: $1 completes the worked door visit"
}

case $check in
  manual)
    need groff man faketime
    page=$source_dir/doc/veskar.1
    warnings=$(groff -man -ww -z "$page" 2>&1) || fail "groff failed: $warnings"
    [ -z "$warnings" ] || fail "groff -man -ww warns:
$warnings"
    warnings=$(MANPAGER=cat PAGER=cat man --warnings -l "$page" 2>&1 >/dev/null) || fail "man failed: $warnings"
    [ -z "$warnings" ] || fail "man --warnings warns:
$warnings"
    echo "ok: the manual page renders without warnings"
    for section in NAME SYNOPSIS DESCRIPTION ENVIRONMENT FILES '"EXIT STATUS"' DIAGNOSTICS EXAMPLES NOTES BUGS; do
      grep -qxF ".SH $section" "$page" || fail "the manual page has no section $section"
    done
    # The worked visit in the manual page and in the formats document shows
    # the bytes that the program writes.
    door_visit "$3" "$source_dir/doc/sample/veskar.bbs"
    groff -man -Tascii -P-c -P-b -P-u "$page" 2>/dev/null | sed 's/^ *//' >"$scratch/rendered"
    for file in veskar.tmp veskar.log veskar.dat; do
      line="$(tr -d '\r\n' <"$scratch/home/$file")<CR><LF>"
      grep -qxF "$line" "$scratch/rendered" || fail "the manual page does not show $file as: $line"
      grep -qxF "    $line" "$source_dir/doc/formats.md" || fail "formats.md does not show $file as: $line"
    done
    echo "ok: the manual page and formats.md show the worked visit's bytes"
    ;;

  install)
    need faketime man
    build_dir=$3
    default_prefix=$(sed -n 's/^CMAKE_INSTALL_PREFIX:PATH=//p' "$build_dir/CMakeCache.txt")
    [ -n "$default_prefix" ] || fail "no install prefix in $build_dir/CMakeCache.txt"
    # The configured prefix below a DESTDIR, another prefix below a DESTDIR,
    # and another prefix alone: each puts the same files there, and nothing
    # anywhere else under the DESTDIR.
    DESTDIR=$scratch/a "$cmake" --install "$build_dir" >"$scratch/log" 2>&1 || { cat "$scratch/log"; fail "install"; }
    expect_tree "$scratch/a$default_prefix"
    only_below "$scratch/a" "$default_prefix"
    DESTDIR=$scratch/b "$cmake" --install "$build_dir" --prefix /opt/veskar >"$scratch/log" 2>&1 ||
      { cat "$scratch/log"; fail "install --prefix /opt/veskar"; }
    expect_tree "$scratch/b/opt/veskar"
    only_below "$scratch/b" /opt/veskar
    "$cmake" --install "$build_dir" --prefix "$scratch/c" >"$scratch/log" 2>&1 ||
      { cat "$scratch/log"; fail "install --prefix $scratch/c"; }
    expect_tree "$scratch/c"
    echo "ok: the binary, the manual page and the docs install below DESTDIR and prefix"
    # man finds the page by name below the prefix; the binary works there.
    found=$(MANPATH=$scratch/b/opt/veskar/share/man man -w veskar 2>&1) || fail "man -w veskar: $found"
    [ "$found" = "$scratch/b/opt/veskar/share/man/man1/veskar.1" ] || fail "man -w veskar gives $found"
    echo "ok: man -w veskar finds $found"
    door_visit "$scratch/b/opt/veskar/bin/veskar" "$scratch/b/opt/veskar/share/doc/veskar/examples/veskar.bbs"
    ;;

  deb)
    need dpkg dpkg-deb dpkg-shlibdeps file faketime ldd awk
    build_dir=$3
    "$cpack" -G DEB --config "$build_dir/CPackConfig.cmake" -B "$scratch/out" >"$scratch/log" 2>&1 ||
      { cat "$scratch/log"; fail "cpack -G DEB"; }
    deb=$scratch/out/veskar_1.01_$(dpkg --print-architecture).deb
    [ -f "$deb" ] || { ls "$scratch/out"; fail "cpack made no $deb"; }
    echo "ok: cpack -G DEB made $(basename "$deb")"

    for field in Package=veskar Version=1.01 Section=utils Priority=optional \
      "Architecture=$(dpkg --print-architecture)"; do
      value=$(dpkg-deb -f "$deb" "${field%%=*}")
      [ "$value" = "${field#*=}" ] || fail "${field%%=*} is '$value', not '${field#*=}'"
    done
    for field in Maintainer Description; do
      [ -n "$(dpkg-deb -f "$deb" "$field")" ] || fail "the package has no $field"
    done
    dpkg-deb --info "$deb" >/dev/null || fail "dpkg-deb cannot read the control data"

    # Installed into a scratch root: the files as installed, owned by root,
    # and a stripped binary.
    root=$scratch/root
    dpkg -x "$deb" "$root"
    expect_tree "$root/usr"
    only_below "$root" /usr
    owners=$(dpkg-deb -c "$deb" | awk '$2 != "root/root"')
    [ -z "$owners" ] || fail "files not owned by root/root:
$owners"
    for command in veskar veskar-door veskar-check; do
      file "$root/usr/bin/$command" | grep -q 'ELF.*, stripped' || fail "$(file "$root/usr/bin/$command")"
    done

    # The dependencies: every shared library that a binary loads comes
    # from a package named, with its version, in Depends.
    depends=$(dpkg-deb -f "$deb" Depends)
    libraries=$(for binary in "$root"/usr/bin/*; do ldd "$binary"; done | awk '$2 == "=>" { print $3 }' | sort -u)
    [ -n "$libraries" ] || fail "ldd lists no shared library for the binaries"
    for library in $libraries; do
      package=$(dpkg -S "$library" 2>/dev/null | head -n 1 | sed 's/[:,].*//')
      [ -n "$package" ] || package=$(dpkg -S "$(readlink -f "$library")" 2>/dev/null | head -n 1 | sed 's/[:,].*//')
      [ -n "$package" ] || fail "no package holds $library"
      echo "$depends" | grep -Eq "(^|, )$package \\(>= [^)]+\\)" || fail "Depends '$depends' lacks $package for $library"
    done
    echo "ok: Depends: $depends"

    door_visit "$root/usr/bin/veskar" "$root/usr/share/doc/veskar/examples/veskar.bbs"

    # Installed by dpkg into a scratch root with a database of its own (which
    # knows no libc6): man then shows the page by name, and removing the
    # package leaves no file of it.
    need man
    dpkg_root=$scratch/dpkg-root
    mkdir -p "$dpkg_root/var/lib/dpkg/info" "$dpkg_root/var/lib/dpkg/updates"
    : >"$dpkg_root/var/lib/dpkg/status"
    dpkg --root="$dpkg_root" --force-depends -i "$deb" >"$scratch/log" 2>&1 || { cat "$scratch/log"; fail "dpkg -i"; }
    dpkg --root="$dpkg_root" -s veskar | grep -qx 'Status: install ok installed' || fail "dpkg does not list veskar"
    LC_ALL=C MANPAGER=cat PAGER=cat MANWIDTH=80 man -M "$dpkg_root/usr/share/man" veskar 2>&1 |
      grep -q "veskar - time a caller's visit to a bulletin-board door" || fail "man veskar does not show the page"
    for page in veskar-door veskar-check; do
      LC_ALL=C MANPAGER=cat PAGER=cat MANWIDTH=80 man -M "$dpkg_root/usr/share/man" $page 2>&1 |
        grep -q "^ *$page - " || fail "man $page does not show the page"
    done
    dpkg --root="$dpkg_root" -r veskar >"$scratch/log" 2>&1 || { cat "$scratch/log"; fail "dpkg -r"; }
    [ -z "$(find "$dpkg_root" -path "$dpkg_root/var" -prune -o ! -type d -print)" ] || fail "dpkg -r left files"
    echo "ok: dpkg installs the package, man shows the pages of veskar, veskar-door and veskar-check, dpkg -r removes it"

    # The packaged veskar-door, with the faked clock read from a file: the
    # door moves it on by 25 minutes, across midnight, and ends with status
    # 7, which veskar-door passes on. It runs the packaged veskar beside it.
    faketime_library=$(dpkg -L libfaketime 2>/dev/null | grep '/libfaketime\.so\.1$' | head -n 1)
    [ -n "$faketime_library" ] || fail "libfaketime.so.1 not found"
    clock=$scratch/clock
    mkdir -p "$scratch/bbs/node2"
    cp "$root/usr/share/doc/veskar/examples/veskar.bbs" "$scratch/bbs/node2/veskar.bbs"
    echo "1990-03-01 23:50:00" >"$clock"
    cat >"$scratch/door" <<EOF
#!/bin/sh
[ "\$*" = "one two" ] || exit 98
printf '"23:50",1430\\r\\n' | cmp -s - "$scratch/bbs/node2/veskar.tmp" || exit 99
echo "1990-03-02 00:15:00" >"$clock"
exit 7
EOF
    chmod 755 "$scratch/door"
    status=0
    env -u FAKETIME -u VKPATH PATH=/usr/bin:/bin TZ=UTC LD_PRELOAD="$faketime_library" \
      FAKETIME_TIMESTAMP_FILE="$clock" FAKETIME_NO_CACHE=1 \
      "$root/usr/bin/veskar-door" -d "$scratch/bbs/node2" 5 "$scratch/door" one two >"$scratch/door.out" ||
      status=$?
    [ "$status" = 7 ] || fail "veskar-door ended with status $status, not the door's 7"
    expect "$scratch/bbs/node2/veskar.log" '03-02-1990  23:50  00:15  25  5                          HN \r\n'
    expect "$scratch/bbs/node2/veskar.dat" '"03-02-1990","23:50","00:15",25,5,"HN "\r\n'
    expect "$scratch/door.out" 'VESKARV.1.01-(C)2026veskarauthors\r\n\r\ntotal time:  25 minutes.  Using door#  5 \r\n'
    echo "ok: the packaged veskar-door times a door visit across midnight with the packaged veskar"
    ;;

  *)
    fail "unknown check $check"
    ;;
esac
