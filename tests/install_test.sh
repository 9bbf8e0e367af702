#!/bin/sh
# Checks of veskar as a sysop meets it: its manual pages, an install into a
# DESTDIR and the Debian package. CTest runs one check per call:
#
#   install_test.sh manual  SOURCE_DIR VESKAR_BINARY VESKAR_REPORT_BINARY
#   install_test.sh install SOURCE_DIR BUILD_DIR
#   install_test.sh deb     SOURCE_DIR BUILD_DIR
#   install_test.sh door    SOURCE_DIR BUILD_DIR
#   install_test.sh check   SOURCE_DIR BUILD_DIR
#
# door and check test veskar-door and veskar-check as installed below a
# scratch prefix, end to end, with real processes, signals and files.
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
# pairs "installed=source"; an installed FILE.gz holds them compressed, at
# the highest level and without a name or time stamp.
same() {
  for pair in "$@"; do
    installed=${pair%%=*}
    case $installed in
      *.gz)
        gzip -dc "$installed" | cmp -s - "${pair#*=}" || fail "$installed does not hold ${pair#*=}"
        gzip -9nc "${pair#*=}" | cmp -s - "$installed" || fail "$installed is not compressed with gzip -9n"
        ;;
      *) cmp -s "$installed" "${pair#*=}" || fail "$installed differs from ${pair#*=}" ;;
    esac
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
./bin/veskar-report
./share/doc/veskar/README.md
./share/doc/veskar/changelog.gz
./share/doc/veskar/copyright
./share/doc/veskar/examples/veskar.bbs
./share/doc/veskar/formats.md
./share/man/man1/veskar-check.1.gz
./share/man/man1/veskar-door.1.gz
./share/man/man1/veskar-report.1.gz
./share/man/man1/veskar.1.gz'

# expect_tree PREFIX_DIR: the installed files and their sources, the modes.
expect_tree() {
  listed=$(files_below "$1")
  for file in $installed_files; do
    echo "$listed" | grep -qxF "$file" || fail "$1 has no $file; it holds
$listed"
  done
  same "$1/share/man/man1/veskar.1.gz=$source_dir/doc/veskar.1" \
    "$1/share/man/man1/veskar-door.1.gz=$source_dir/doc/veskar-door.1" \
    "$1/share/man/man1/veskar-check.1.gz=$source_dir/doc/veskar-check.1" \
    "$1/share/man/man1/veskar-report.1.gz=$source_dir/doc/veskar-report.1" \
    "$1/share/doc/veskar/changelog.gz=$source_dir/doc/changelog" \
    "$1/share/doc/veskar/copyright=$source_dir/doc/copyright" \
    "$1/share/doc/veskar/README.md=$source_dir/README.md" \
    "$1/share/doc/veskar/formats.md=$source_dir/doc/formats.md" \
    "$1/share/doc/veskar/examples/veskar.bbs=$source_dir/doc/sample/veskar.bbs"
  [ ! -e "$1/share/doc/veskar/examples/door-wrapper.sh" ] || fail "$1 still has the old sample door wrapper"
  for file in bin/veskar bin/veskar-door bin/veskar-check bin/veskar-report; do
    [ "$(stat -c %a "$1/$file")" = 755 ] || fail "$1/$file has mode $(stat -c %a "$1/$file"), not 755"
  done
  for file in share/man/man1/veskar.1.gz share/man/man1/veskar-door.1.gz share/man/man1/veskar-check.1.gz \
    share/man/man1/veskar-report.1.gz share/doc/veskar/README.md share/doc/veskar/formats.md \
    share/doc/veskar/changelog.gz share/doc/veskar/copyright share/doc/veskar/examples/veskar.bbs; do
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

# The build tree installed below a scratch prefix.
install_commands() {
  "$cmake" --install "$1" --prefix "$scratch/prefix" >"$scratch/install.log" 2>&1 ||
    { cat "$scratch/install.log"; fail "cmake --install"; }
  bin=$scratch/prefix/bin
  for command in veskar veskar-door veskar-check; do
    [ -x "$bin/$command" ] || fail "no $bin/$command after the install"
  done
}

# A fresh node directory.
new_node() {
  node=$scratch/$1
  rm -rf "$node"
  mkdir -p "$node"
}

# expect_label NODE DOOR NAME: the node's usage log and data file each hold
# one visit of door DOOR, recorded with the caller label NAME.
expect_label() {
  [ -f "$1/veskar.log" ] || fail "$1 has no veskar.log"
  [ -f "$1/veskar.dat" ] || fail "$1 has no veskar.dat"
  [ "$(wc -l <"$1/veskar.log")" = 1 ] || fail "$1/veskar.log does not hold one line: $(od -c "$1/veskar.log")"
  [ "$(wc -l <"$1/veskar.dat")" = 1 ] || fail "$1/veskar.dat does not hold one line: $(od -c "$1/veskar.dat")"
  log_label=$(tr -d '\r\n' <"$1/veskar.log" | cut -c 58-)
  [ "$log_label" = "$3" ] || fail "veskar.log records the label '$log_label', not '$3'"
  printf ',%s,"%s"\r\n' "$2" "$3" >"$scratch/expected"
  size=$(wc -c <"$scratch/expected")
  tail -c "$size" "$1/veskar.dat" | cmp -s - "$scratch/expected" ||
    fail "veskar.dat does not end with door $2 and the label '$3': $(od -c "$1/veskar.dat")"
}

# no_visit NODE: veskar did not run there.
no_visit() {
  for file in veskar.tmp veskar.log veskar.dat; do
    [ ! -e "$1/$file" ] || fail "$1/$file exists: a visit was started"
  done
}

# Lines of a drop file: line N reads "line N" unless given as N=text.
drop_lines() {
  count=$1
  shift
  n=1
  while [ "$n" -le "$count" ]; do
    line="line $n"
    for given in "$@"; do
      [ "${given%%=*}" = "$n" ] && line=${given#*=}
    done
    printf '%s\r\n' "$line"
    n=$((n + 1))
  done
}

# The time now in milliseconds.
now_ms() { date +%s%3N; }

# snapshot DIR: every file and directory below DIR with its mode, size,
# modification and change times and contents' checksum.
snapshot() {
  find "$1" -printf '%p %m %s %T@ %C@\n' | LC_ALL=C sort
  find "$1" -type f -exec md5sum {} + | LC_ALL=C sort
}

# run_check DIR STATUS TEXT: veskar-check DIR ends with STATUS, its output
# holds the line TEXT (a fixed string), and nothing below the scratch
# directory changed.
run_check() {
  snapshot "$scratch/nodes" >"$scratch/before"
  status=0
  "$bin/veskar-check" "$1" >"$scratch/check.out" 2>&1 || status=$?
  snapshot "$scratch/nodes" >"$scratch/after"
  cmp -s "$scratch/before" "$scratch/after" ||
    fail "veskar-check $1 changed files: $(diff "$scratch/before" "$scratch/after")"
  [ "$status" = "$2" ] || fail "veskar-check $1 ended with $status, not $2:
$(cat "$scratch/check.out")"
  grep -qxF "$3" "$scratch/check.out" || fail "veskar-check $1 does not say
$3
but
$(cat "$scratch/check.out")"
  echo "ok: veskar-check $(basename "$1"): $3"
}

case $check in
  manual)
    need groff man faketime
    for page in "$source_dir"/doc/*.1; do
      warnings=$(groff -man -ww -z "$page" 2>&1) || fail "groff failed on $page: $warnings"
      [ -z "$warnings" ] || fail "groff -man -ww warns on $page:
$warnings"
      # On a UTF-8 terminal and on a plain ASCII one.
      for locale in C.UTF-8 C; do
        warnings=$(LC_ALL=$locale MANPAGER=cat PAGER=cat man --warnings -l "$page" 2>&1 >/dev/null) ||
          fail "man failed: $warnings"
        [ -z "$warnings" ] || fail "man --warnings warns on $page in the locale $locale:
$warnings"
      done
      echo "ok: $(basename "$page") renders without warnings"
    done
    report_page=$source_dir/doc/veskar-report.1
    for section in NAME SYNOPSIS DESCRIPTION OPTIONS FORMS '"OUTPUT FILES"' ENVIRONMENT '"EXIT STATUS"' EXAMPLES \
      '"SEE ALSO"'; do
      grep -qxF ".SH $section" "$report_page" || fail "veskar-report.1 has no section $section"
    done
    # Every option that veskar-report --help lists is in its manual page,
    # and the pages point to each other.
    options=$("$4" --help | grep -Eo -- '--[a-z]+(-[a-z]+)*' | sort -u)
    [ -n "$options" ] || fail "veskar-report --help lists no option"
    groff -man -Tascii -P-c -P-b -P-u "$report_page" 2>/dev/null >"$scratch/report-page"
    for option in $options; do
      grep -qF -- "$option" "$scratch/report-page" || fail "veskar-report.1 does not describe $option"
    done
    grep -q '^\.BR veskar\\\?-report (1)' "$source_dir/doc/veskar.1" || fail "veskar.1 does not refer to veskar-report(1)"
    grep -q '^\.BR veskar (1)' "$report_page" || fail "veskar-report.1 does not refer to veskar(1)"
    echo "ok: veskar-report.1 describes every option of --help"
    page=$source_dir/doc/veskar.1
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
    for page in veskar-door veskar-check; do
      for section in NAME SYNOPSIS DESCRIPTION OPTIONS '"EXIT STATUS"' EXAMPLES '"SEE ALSO"'; do
        grep -qxF ".SH $section" "$source_dir/doc/$page.1" || fail "$page.1 has no section $section"
      done
    done
    echo "ok: the manual pages of veskar-door and veskar-check have their sections"
    # The host's door setup in the page is the one that the README shows.
    setup='veskar-door -d /srv/bbs/node%N -f /srv/bbs/node%N/door32.sys 3 /srv/bbs/doors/tw2002 %N'
    grep -qF "$setup" "$source_dir/README.md" || fail "README.md does not show: $setup"
    groff -man -Tascii -P-c -P-b -P-u "$source_dir/doc/veskar-door.1" 2>/dev/null |
      sed 's/^ *//' | tr -d '\n' | sed 's/\\ *//g' | grep -qF "$setup" || fail "veskar-door.1 does not show: $setup"
    echo "ok: README.md and veskar-door.1 show the host's door setup"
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
    [ "$found" = "$scratch/b/opt/veskar/share/man/man1/veskar.1.gz" ] || fail "man -w veskar gives $found"
    echo "ok: man -w veskar finds $found"
    door_visit "$scratch/b/opt/veskar/bin/veskar" "$scratch/b/opt/veskar/share/doc/veskar/examples/veskar.bbs"
    ;;

  deb)
    need dpkg dpkg-deb dpkg-shlibdeps file faketime ldd awk lintian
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

    # lintian finds nothing to object to: no error, no warning (its
    # informational and pedantic notes aside).
    lintian --pedantic "$deb" >"$scratch/lintian" 2>"$scratch/lintian.err" ||
      { cat "$scratch/lintian" "$scratch/lintian.err"; fail "lintian failed or found errors"; }
    objections=$(grep -E '^[EW]: ' "$scratch/lintian" || true)
    [ -z "$objections" ] || fail "lintian objects:
$objections"
    echo "ok: lintian reports no error and no warning"

    # Installed into a scratch root: the files as installed, owned by root,
    # and a stripped binary.
    root=$scratch/root
    dpkg -x "$deb" "$root"
    expect_tree "$root/usr"
    only_below "$root" /usr
    owners=$(dpkg-deb -c "$deb" | awk '$2 != "root/root"')
    [ -z "$owners" ] || fail "files not owned by root/root:
$owners"
    for command in veskar veskar-door veskar-check veskar-report; do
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

    # Installed by dpkg into a scratch root with a database and a log of its
    # own (the database knows no libc6), by any user: man then shows the
    # page by name, and removing the package leaves no file of it. dpkg
    # wants ldconfig and start-stop-daemon on its PATH, which a user's PATH
    # need not reach.
    need man
    dpkg_root=$scratch/dpkg-root
    mkdir -p "$dpkg_root/var/lib/dpkg/info" "$dpkg_root/var/lib/dpkg/updates"
    : >"$dpkg_root/var/lib/dpkg/status"
    scratch_dpkg() {
      PATH=$PATH:/usr/sbin:/sbin dpkg --root="$dpkg_root" --log="$scratch/dpkg.log" --force-not-root "$@"
    }
    scratch_dpkg --force-depends -i "$deb" >"$scratch/log" 2>&1 || { cat "$scratch/log"; fail "dpkg -i"; }
    scratch_dpkg -s veskar | grep -qx 'Status: install ok installed' || fail "dpkg does not list veskar"
    LC_ALL=C MANPAGER=cat PAGER=cat MANWIDTH=80 man -M "$dpkg_root/usr/share/man" veskar 2>&1 |
      grep -q "veskar - time a caller's visit to a bulletin-board door" || fail "man veskar does not show the page"
    for page in veskar-door veskar-check veskar-report; do
      LC_ALL=C MANPAGER=cat PAGER=cat MANWIDTH=80 man -M "$dpkg_root/usr/share/man" $page 2>&1 |
        grep -q "^ *$page - " || fail "man $page does not show the page"
    done
    scratch_dpkg -r veskar >"$scratch/log" 2>&1 || { cat "$scratch/log"; fail "dpkg -r"; }
    [ -z "$(find "$dpkg_root" -path "$dpkg_root/var" -prune -o ! -type d -print)" ] || fail "dpkg -r left files"
    echo "ok: dpkg installs the package, man shows the pages of veskar, veskar-door, veskar-check and veskar-report, dpkg -r removes it"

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

  door)
    need setsid date od
    install_commands "$3"
    door=3

    # Each kind of drop file, known whatever the case of its name, gives
    # the caller's whole name as the label.
    new_node door.sys
    drop_lines 52 10='Jane Q Public' 36=JQP | tr -d '\r' >"$node/door.sys"
    "$bin/veskar-door" -q -d "$node" -f "$node/door.sys" $door true || fail "DOOR.SYS: status $?"
    expect_label "$node" $door 'Jane Q Public'
    new_node door32.sys
    drop_lines 11 6='John Doe' 7=Sysop >"$node/DOOR32.SYS"
    "$bin/veskar-door" -q -d "$node" -f "$node/DOOR32.SYS" $door true || fail "DOOR32.SYS: status $?"
    expect_label "$node" $door 'John Doe'
    new_node dorinfo
    drop_lines 13 7=JOHN 8=DOE >"$node/DORINFO2.DEF"
    "$bin/veskar-door" -q -d "$node" -f "$node/DORINFO2.DEF" $door true || fail "DORINFO2.DEF: status $?"
    expect_label "$node" $door 'JOHN DOE'
    new_node chain.txt
    drop_lines 30 2=neo 3='Thomas Anderson' >"$node/chain.txt"
    "$bin/veskar-door" -q -d "$node" -f "$node/chain.txt" $door true || fail "CHAIN.TXT: status $?"
    expect_label "$node" $door 'Thomas Anderson'
    new_node chain-alias
    drop_lines 30 2=neo 3='Thomas Anderson' >"$node/CHAIN.TXT"
    "$bin/veskar-door" -q -d "$node" -a -f "$node/CHAIN.TXT" $door true || fail "CHAIN.TXT -a: status $?"
    expect_label "$node" $door neo
    echo "ok: DOOR.SYS, DOOR32.SYS, DORINFOn.DEF and CHAIN.TXT give the caller's whole name as the label"

    # A name given: three letters, and one with double quotes, from VKPATH.
    new_node bob
    "$bin/veskar-door" -q -d "$node" -c BOB $door true || fail "-c BOB: status $?"
    expect_label "$node" $door BOB
    new_node quotes
    VKPATH=$node "$bin/veskar-door" -q -c 'Bob "The Builder" Jones' 12 true || fail "-c with quotes: status $?"
    expect_label "$node" 12 "Bob 'The Builder' Jones"
    echo "ok: -c BOB records BOB; a double quote in a name is recorded as a single quote"

    # Without -f and -c the host's veskar.bbs is read as it stands, and the
    # console report goes to standard output.
    new_node as-is
    printf 'JOHN DOE,SYSOP\r\n' >"$node/veskar.bbs"
    "$bin/veskar-door" -d "$node" 5 true >"$scratch/door.out" || fail "as-is: status $?"
    expect_label "$node" 5 'HN '
    grep -q 'Using door#  5' "$scratch/door.out" || fail "no console report: $(od -c "$scratch/door.out")"
    echo "ok: without -f or -c the host's veskar.bbs is used as it is"

    # The door's own arguments, environment and status; one that ends by a
    # signal still has its visit recorded.
    new_node status
    status=0
    FOR_DOOR=yes "$bin/veskar-door" -q -d "$node" -c 'Status Caller' $door \
      sh -c '[ "$0 $1 $FOR_DOOR" = "-n 1 yes" ] && [ -z "${VKPATH+set}" ] && exit 7' -n 1 || status=$?
    [ "$status" = 7 ] || fail "veskar-door ended with $status, not the door's 7"
    expect_label "$node" $door 'Status Caller'
    new_node killed
    status=0
    "$bin/veskar-door" -q -d "$node" -c 'Killed Caller' $door sh -c 'kill -KILL $$' || status=$?
    [ "$status" = 137 ] || fail "a door killed by SIGKILL: status $status, not 137"
    expect_label "$node" $door 'Killed Caller'
    echo "ok: the door gets its arguments and environment; its status is passed on, 128+N for a signal"

    # A hangup of the whole process group (kill -HUP 0 in the door, inside
    # a session of its own): the visit is still recorded, status 129.
    new_node hangup
    status=0
    setsid -w "$bin/veskar-door" -q -d "$node" -c 'Hung Up' $door sh -c 'kill -HUP 0; sleep 5; exit 3' ||
      status=$?
    [ "$status" = 129 ] || fail "after kill -HUP 0 veskar-door ended with $status, not 129"
    expect_label "$node" $door 'Hung Up'
    echo "ok: kill -HUP 0 inside setsid: the visit is recorded, status 129"

    # SIGTERM to veskar-door alone while the door runs: passed on to the
    # door, which ends; the visit is recorded within a second, status 143.
    new_node terminated
    "$bin/veskar-door" -q -d "$node" -c 'Terminated Caller' $door \
      sh -c 'echo $$ >"$0/door.pid"; exec sleep 30' "$scratch" &
    wrapper=$!
    waited=0
    while [ ! -s "$scratch/door.pid" ] && [ $waited -lt 100 ]; do
      sleep 0.05
      waited=$((waited + 1))
    done
    [ -s "$scratch/door.pid" ] || fail "the door did not start"
    sleep 0.1
    start=$(now_ms)
    kill -TERM $wrapper
    status=0
    wait $wrapper || status=$?
    elapsed=$(($(now_ms) - start))
    [ "$status" = 143 ] || fail "after SIGTERM veskar-door ended with $status, not 143"
    [ "$elapsed" -lt 1000 ] || fail "veskar-door took $elapsed ms after SIGTERM"
    ! kill -0 "$(cat "$scratch/door.pid")" 2>/dev/null || fail "the door still runs after SIGTERM"
    expect_label "$node" $door 'Terminated Caller'
    echo "ok: SIGTERM during the door: the door ends, the visit is recorded in $elapsed ms, status 143"

    # A door that cannot run: a message, 127 or 126, and no visit; a drop
    # file without the name: a message, 2, and nothing run at all.
    new_node cannot-run
    printf 'echo ran\n' >"$scratch/not-executable"
    chmod 644 "$scratch/not-executable"
    for row in "127 $scratch/no-such-door" "127 no-such-door-on-path" "126 $scratch/not-executable" "126 $scratch"; do
      status=0
      "$bin/veskar-door" -q -d "$node" -c 'Never Ran' $door ${row#* } 2>"$scratch/err" || status=$?
      [ "$status" = "${row%% *}" ] || fail "door ${row#* }: status $status, not ${row%% *}"
      [ -s "$scratch/err" ] || fail "door ${row#* }: no message on standard error"
      no_visit "$node"
      [ ! -e "$node/veskar.bbs" ] || fail "door ${row#* }: veskar.bbs was written"
    done
    for row in "$node/DOOR.SYS:too short" "$node/USERINFO.DAT:unknown kind" "$node/DOOR32.SYS:missing"; do
      file=${row%%:*}
      drop_lines 9 >"$node/DOOR.SYS"
      : >"$node/USERINFO.DAT"
      status=0
      "$bin/veskar-door" -q -d "$node" -f "$file" $door touch "$scratch/ran" 2>"$scratch/err" || status=$?
      [ "$status" = 2 ] || fail "drop file ${row#*:}: status $status, not 2"
      [ -s "$scratch/err" ] || fail "drop file ${row#*:}: no message on standard error"
      [ ! -e "$scratch/ran" ] || fail "drop file ${row#*:}: the door ran"
      no_visit "$node"
    done
    echo "ok: a missing door gives 127, one not executable 126, a bad drop file 2, and no visit"

    # A node directory that takes no new file, with veskar's files in it
    # writable: veskar.bbs cannot be written for the new caller, so there
    # is a warning, the door runs, and no visit is recorded under the
    # earlier caller's name.
    # (Root may write anywhere: as root the run is made as nobody.)
    new_node locked
    printf '"  Earlier Caller   "\r\n' >"$node/veskar.bbs"
    printf '"10:00",600\r\n' >"$node/veskar.tmp"
    : >"$node/veskar.log"
    : >"$node/veskar.dat"
    chmod 666 "$node"/*
    chmod 555 "$node"
    chmod 755 "$scratch"
    as_user=
    [ "$(id -u)" != 0 ] || as_user="setpriv --reuid=nobody --regid=nogroup --clear-groups"
    if [ -n "$as_user" ] && ! $as_user test -x "$bin/veskar-door" 2>/dev/null; then
      echo "skip: nobody cannot run $bin/veskar-door here, so a directory that takes no new file cannot be tried"
    else
      status=0
      $as_user "$bin/veskar-door" -q -d "$node" -c 'New Caller' $door sh -c 'echo ran >&2' 2>"$scratch/err" ||
        status=$?
      [ "$status" = 0 ] || fail "unwritable veskar.bbs: status $status: $(cat "$scratch/err")"
      grep -qx ran "$scratch/err" || fail "unwritable veskar.bbs: the door did not run: $(cat "$scratch/err")"
      grep -q 'warning: cannot write .*veskar.bbs' "$scratch/err" ||
        fail "unwritable veskar.bbs: no warning: $(cat "$scratch/err")"
      [ ! -s "$node/veskar.log" ] && [ ! -s "$node/veskar.dat" ] || fail "a visit was recorded: $(cat "$node/veskar.log")"
      echo "ok: when veskar.bbs cannot be written, the door runs and no visit takes an earlier caller's name"
    fi
    chmod 755 "$node"

    # A missing node directory: a warning, and the door still runs.
    status=0
    "$bin/veskar-door" -q -d "$scratch/no-node" -c 'No Node' $door sh -c 'touch "$0/ran"; exit 4' "$scratch" \
      2>"$scratch/err" || status=$?
    [ "$status" = 4 ] || fail "missing node directory: status $status, not the door's 4"
    [ -e "$scratch/ran" ] || fail "missing node directory: the door did not run"
    grep -q 'warning' "$scratch/err" || fail "missing node directory: no warning, only: $(cat "$scratch/err")"
    echo "ok: a missing node directory gives a warning, and the door still runs"
    ;;

  check)
    need strace
    install_commands "$3"
    mkdir "$scratch/nodes"

    # A node after a visit through veskar-door.
    node=$scratch/nodes/node1
    mkdir "$node"
    "$bin/veskar-door" -q -d "$node" -c 'JOHN DOE' 3 true
    run_check "$node" 0 'result: a door visit would be recorded'
    # Without DIR: VKPATH, in the form veskar reads it.
    status=0
    (cd "$scratch/nodes" && VKPATH='NODE1' "$bin/veskar-check") >"$scratch/check.out" || status=$?
    [ "$status" = 0 ] || fail "VKPATH=NODE1: status $status: $(cat "$scratch/check.out")"
    grep -qE "^ok: veskar.bbs: veskar opens C:.*\\\\NODES\\\\NODE1\\\\VESKAR.BBS, the file $node/veskar.bbs\$" \
      "$scratch/check.out" || fail "VKPATH=NODE1 not read as veskar reads it: $(cat "$scratch/check.out")"
    echo "ok: veskar-check without DIR checks VKPATH as veskar reads it"

    # It opens nothing for writing, and creates, renames or changes nothing.
    # (LeakSanitizer, in a sanitizer build, cannot work under ptrace.)
    ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 strace -f -qq -o "$scratch/trace" \
      -e trace=open,openat,creat,truncate,ftruncate,rename,renameat,renameat2,unlink,unlinkat,mkdir,mkdirat,rmdir,chmod,fchmod,fchmodat,chown,fchown,utimensat,link,linkat,symlink,symlinkat,mknod,mknodat \
      "$bin/veskar-check" "$node" >/dev/null
    grep -q "$node" "$scratch/trace" || fail "strace saw no use of the node: $(cat "$scratch/trace")"
    writes=$(grep -E 'O_WRONLY|O_RDWR|O_CREAT|O_TRUNC|^[0-9]+ +(creat|truncate|ftruncate|rename|unlink|mkdir|rmdir|chmod|fchmod|chown|fchown|utimensat|link|symlink|mknod)' \
      "$scratch/trace" || true)
    [ -z "$writes" ] || fail "veskar-check wrote:
$writes"
    echo "ok: veskar-check opens files for reading only and changes nothing"

    # What keeps a node from recording, each named.
    node=$scratch/nodes/bob
    mkdir "$node"
    printf 'BOB\r\n' >"$node/veskar.bbs"
    run_check "$node" 1 'problem: veskar.bbs: its first field "BOB" has 3 characters: with fewer than 5 veskar records no visit (veskar-door -f or -c writes one that gives the caller'"'"'s whole name)'
    mkdir "$scratch/nodes/bbs+1"
    run_check "$scratch/nodes/bbs+1" 1 "problem: veskar rejects the home directory's path: the character '+' (character $(($(printf '%s' "$scratch/nodes/bbs" | wc -c) + 1)) of \"$scratch/nodes/bbs+1\") is not allowed in a path; every door visit fails"
    run_check "$scratch/nodes/node-one-two.d" 1 "problem: veskar rejects the home directory's path: the name 'node-one-two.d' would have two dots: veskar puts a dot after the eighth character of a longer name without one ('node-one.-two...'), and a name may have only one; every door visit fails"
    run_check "COM1:" 1 "problem: the home directory begins with the device name 'COM1:': veskar opens no file on a device"
    run_check "/$(printf '%0130d' 0)" 1 "problem: veskar rejects the home directory's path: the path of each file (drive, directories and \\VESKAR.BBS) would be longer than 129 characters, the most veskar allows; every door visit fails"
    run_check "$scratch/nodes/missing" 1 "problem: the home directory does not exist: there is no $scratch/nodes/missing"
    run_check "$scratch/nodes/node-group/node1" 1 "problem: the home directory does not exist: no name in $scratch/nodes matches 'node-gro.up', which is how veskar reads the name 'node-group'"
    node=$scratch/nodes/hidden
    mkdir "$node"
    cp "$scratch/nodes/node1/veskar.bbs" "$scratch/nodes/node1/veskar.tmp" "$scratch/nodes/node1/veskar.log" "$node/"
    { cat "$scratch/nodes/node1/veskar.dat"; printf '\032'; head -c 200 /dev/zero | tr '\0' x; printf '\r\n'; } >"$node/veskar.dat"
    at=$(wc -c <"$scratch/nodes/node1/veskar.dat")
    run_check "$node" 1 "problem: veskar.dat: an end mark (Ctrl-Z) at byte $at, more than 128 bytes before the end, hides what follows it from readers: veskar would append at byte $(wc -c <"$node/veskar.dat"), and no reader would see the new records"
    ;;

  *)
    fail "unknown check $check"
    ;;
esac
