#!/bin/sh
# Builds the Debian packages as a user would (dpkg-buildpackage in a copy of
# the tree, build/deb), checks them with lintian, then installs, uses,
# upgrades and removes them on this machine, as root: CI's machine serves
# nothing else. Everything it adds (the packages and what they pulled in,
# the group keskade, /var/lib/keskade or the key folders it made there,
# preseeded answers) it removes again; it stops at once where the machine
# already has the packages, the group, /etc/keskade or those key folders.
# The package build runs the test suite on what Debian's flags made, which
# takes little; the upgrade's build reuses that build and runs it no more.
set -eu
cd "$(dirname "$0")/.."
tree=$PWD
deb=$tree/build/deb
jobs=$(nproc)
started=$(date +%s)

fail() {
  echo "$0: $*" >&2
  exit 1
}

[ "$(id -u)" -eq 0 ] || fail "run as root: the packages are installed on this machine"
for package in keskade keskade-qt; do
  if dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -qv "not-installed"; then
    fail "package $package is on this machine already; nothing was changed"
  fi
done
[ ! -e /etc/keskade ] || fail "/etc/keskade exists already; nothing was changed"
! getent group keskade >/dev/null || fail "group keskade exists already; nothing was changed"
# The key folders the test makes: the default one and the one it preseeds.
key_folders="/var/lib/keskade/keys|/var/lib/keskade/fleet keys"
made_state_folder=
[ -e /var/lib/keskade ] || made_state_folder=yes
IFS='|'
for folder in $key_folders; do
  [ ! -e "$folder" ] || fail "$folder exists already; nothing was changed"
done
unset IFS

# The build: the tree as it is, without its build folders.
rm -rf "$deb"
mkdir -p "$deb/source"
tar --exclude=./build --exclude=./.git -cf - . | tar -C "$deb/source" -xf -
# build_packages NAME [OPTION...]: the log is build/deb/NAME.log.
build_packages() {
  log=$deb/$1.log
  shift
  (cd "$deb/source" && DEB_BUILD_OPTIONS="parallel=$jobs" dpkg-buildpackage -b -us -uc "$@") >"$log" 2>&1 || {
    tail -n 60 "$log"
    fail "dpkg-buildpackage failed (log: $log)"
  }
  # Debian's flags and compiler warn about nothing.
  if grep -E '^[^ ]+:[0-9]+:[0-9]+: warning:' "$log"; then
    fail "the package build warns (log: $log)"
  fi
}
build_packages first
version=$(dpkg-parsechangelog -l "$deb/source/debian/changelog" -S Version)
arch=$(dpkg-architecture -qDEB_HOST_ARCH)
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
mkdir "$deb/first"
mv "$deb"/*.deb "$deb"/*.changes "$deb"/*.buildinfo "$deb/first"
# lintian leaves a file of its own in its temporary folder on every run.
mkdir -p "$deb/lintian-tmp"
TMPDIR=$deb/lintian-tmp lintian --pedantic --fail-on error,warning "$deb/first/keskade_${version}_$arch.changes"
built=$(date +%s)

# A later version of the same tree, to upgrade to: the build is reused, the
# packages are made anew.
next=$version+1
maintainer=$(dpkg-parsechangelog -l "$deb/source/debian/changelog" -S Maintainer)
{
  printf 'keskade (%s) unstable; urgency=medium\n\n  * A later version to upgrade to.\n\n' "$next"
  printf ' -- %s  %s\n\n' "$maintainer" "$(date -R)"
  cat "$deb/source/debian/changelog"
} >"$deb/changelog" && mv "$deb/changelog" "$deb/source/debian/changelog"
build_packages next -nc
mkdir "$deb/next"
mv "$deb"/*.deb "$deb"/*.changes "$deb"/*.buildinfo "$deb/next"

work=$(mktemp -d "${TMPDIR:-/tmp}/keskade-debian-XXXXXX")
chmod 0755 "$work"
cp tests/debian/*.scenario "$work"
chmod 0644 "$work"/*.scenario
packages_before=$work/packages-before
installed_packages() { dpkg-query -W -f='${db:Status-Status} ${Package}\n' | sed -n 's/^installed //p' | sort; }
installed_packages >"$packages_before"

cleanup() {
  status=$?
  set +e
  for package in keskade-qt keskade; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -qv "not-installed" &&
      DEBIAN_FRONTEND=noninteractive apt-get purge -y "$package" >/dev/null
  done
  pulled_in=$(installed_packages | comm -13 "$packages_before" -)
  # shellcheck disable=SC2086 # one word a package
  [ -z "$pulled_in" ] || DEBIAN_FRONTEND=noninteractive apt-get purge -y $pulled_in >/dev/null
  echo PURGE | debconf-communicate keskade >/dev/null
  getent group keskade >/dev/null && groupdel keskade
  if [ -n "$made_state_folder" ]; then
    rm -rf /var/lib/keskade
  else
    IFS='|'
    for folder in $key_folders; do rm -rf "$folder"; done
    unset IFS
  fi
  rm -rf "$work"
  exit "$status"
}
trap cleanup EXIT
trap 'exit 1' HUP INT TERM

# install_packages FOLDER VERSION [APT-OPTION...]
install_packages() {
  folder=$1 package_version=$2
  shift 2
  DEBIAN_FRONTEND=noninteractive apt-get install -y "$@" \
    "$folder/keskade_${package_version}_$arch.deb" "$folder/keskade-qt_${package_version}_$arch.deb" \
    >"$work/apt.log" 2>&1 || {
    cat "$work/apt.log"
    fail "apt-get install failed"
  }
}

expect_mode() {
  found=$(stat -c '%a %u:%G' "$1")
  [ "$found" = "$2" ] || fail "$1 is $found, not $2"
}

product_key='HKLM\Software\Tessorin\Vorlane Keskade\1.0'
expect_value() {
  found=$(keskade-reg query "$product_key" /v "$1" 2>&1 | sed -n "s/^    $1    REG_SZ    //p")
  [ "$found" = "$2" ] || fail "registry value $1 is \"$found\", not \"$2\""
}

# The registry's folder and the key folders with every file in them: modes,
# owners and the files' contents.
snapshot() {
  find /etc/keskade /var/lib/keskade -exec stat -c '%n %a %U:%G' {} + | sort
  find /etc/keskade /var/lib/keskade -type f -exec sha256sum {} + | sort
}

member=64201
outsider=64202
for account in $member $outsider; do
  install -d -m 0700 -o "$account" -g "$account" "$work/home-$account"
done
# as ACCOUNT COMMAND...: COMMAND as root, as a member of keskade, or as an
# account outside it, each with a home and runtime folder of its own.
as() {
  account=$1
  shift
  case $account in
    root) env HOME="$work/home-root" XDG_RUNTIME_DIR="$work/home-root" "$@" ;;
    member)
      env HOME="$work/home-$member" XDG_RUNTIME_DIR="$work/home-$member" \
        setpriv --reuid=$member --regid=$member --groups="$(getent group keskade | cut -d: -f3)" "$@"
      ;;
    outsider)
      env HOME="$work/home-$outsider" XDG_RUNTIME_DIR="$work/home-$outsider" \
        setpriv --reuid=$outsider --regid=$outsider --clear-groups "$@"
      ;;
  esac
}
install -d -m 0700 "$work/home-root"

echo "Installing the packages ($version) with the default answers"
install_packages "$deb/first" "$version"
expect_mode /etc/keskade "2775 0:keskade"
expect_mode /var/lib/keskade/keys "2770 0:keskade"
expect_mode /etc/keskade/hklm.reg "664 0:keskade"
expect_mode /etc/keskade/hklm.reg.lock "660 0:keskade"
expect_value KeyDir /var/lib/keskade/keys
getent group keskade | grep -q '^keskade:x:[0-9]*:$' || fail "the group keskade is not an empty group"
[ "$(getent group keskade | cut -d: -f3)" -lt 1000 ] || fail "the group keskade is not a system group"
for file in /usr/bin/keskade-control /usr/bin/keskade-reg /usr/lib/"$multiarch"/keskade/*; do
  if ldd "$file" | grep "not found"; then fail "$file: a library is not found"; fi
done
for page in keskade-control keskade-reg; do
  [ -f /usr/share/man/man1/$page.1.gz ] || fail "the manual page $page(1) is missing"
done

echo "Playing the scenarios on each front-end"
KEYDIR=/var/lib/keskade/keys
export KEYDIR
# The outsider plays first, while the registry file is root's: a member's
# write gives it to that member, whom the host's words then name too.
for backend in headless qt; do
  before=$(snapshot)
  scenario=outsider.scenario
  [ $backend = headless ] || scenario="outsider-qt.scenario"
  as outsider keskade-control --backend $backend --script "$work/$scenario" >/dev/null 2>"$work/stderr" || {
    cat "$work/stderr"
    fail "the outsider's scenario failed on $backend"
  }
  [ $backend = qt ] || grep -q "only root and members of group keskade may change it" "$work/stderr" ||
    fail "the host did not name the read-only registry file: $(cat "$work/stderr")"
  [ "$(snapshot)" = "$before" ] || fail "the outsider's run on $backend changed a file"
done
for backend in headless qt; do
  for account in root member; do
    keskade-reg delete "$product_key" /v PurgeStyle /f >/dev/null 2>&1 || true
    as $account env KESKADE_USER="$account $backend" \
      keskade-control --backend $backend --script "$work/make-user.scenario" >/dev/null 2>"$work/stderr" || {
      cat "$work/stderr"
      fail "the $account account's scenario failed on $backend"
    }
  done
  expect_mode "$KEYDIR/member $backend.key" "660 $member:keskade"
done

echo "Opening the Qt window from the desktop entry on a virtual display"
entry=/usr/share/applications/keskade.desktop
exec_line=$(sed -n 's/^Exec=//p' "$entry")
[ "$exec_line" = '"/usr/bin/keskade-control"' ] || fail "the desktop entry's Exec is $exec_line"
program=${exec_line#\"}
program=${program%\"}
cat >"$work/desktop.sh" <<'DESKTOP'
set -eu
"$1" >/dev/null 2>"$2/desktop-stderr" &
host=$!
window=$(timeout 60 xdotool search --sync --onlyvisible --name '^Vorlane Keskade Configuration$' | head -n 1)
[ -n "$window" ] || { kill "$host"; echo "no sheet showed" >&2; exit 1; }
xdotool windowfocus --sync "$window" key Escape
wait "$host"
DESKTOP
as root xvfb-run -a sh "$work/desktop.sh" "$program" "$work" || {
  cat "$work/desktop-stderr"
  fail "the desktop entry's program did not show the sheet and close"
}

echo "Reinstalling and upgrading to $next"
# An administrator's choices stay: here a sticky key folder.
chmod 3770 "$KEYDIR"
kept=$(snapshot)
install_packages "$deb/first" "$version" --reinstall
[ "$(snapshot)" = "$kept" ] || fail "a reinstall changed the registry or a key file"
install_packages "$deb/next" "$next"
[ "$(dpkg-query -W -f='${Version}' keskade)" = "$next" ] || fail "keskade was not upgraded"
[ "$(snapshot)" = "$kept" ] || fail "the upgrade changed the registry or a key file"

echo "Reconfiguring"
# The questions come in order: the key folder, the name, the company.
printf '%s\n' /var/lib/keskade/keys "Reconfigured Name" "Reconfigured Company" |
  DEBIAN_FRONTEND=teletype dpkg-reconfigure keskade >"$work/reconfigure.log" 2>&1 || {
  cat "$work/reconfigure.log"
  fail "dpkg-reconfigure failed"
}
expect_value KeyDir /var/lib/keskade/keys
expect_value Name "Reconfigured Name"
expect_value Company "Reconfigured Company"

echo "Purging"
keys=$(find /var/lib/keskade -type f -exec sha256sum {} + | sort)
DEBIAN_FRONTEND=noninteractive apt-get purge -y keskade-qt keskade >/dev/null 2>&1
[ ! -e /etc/keskade ] || fail "the purge left /etc/keskade: $(ls -A /etc/keskade)"
[ "$(find /var/lib/keskade -type f -exec sha256sum {} + | sort)" = "$keys" ] ||
  fail "the purge changed the key folder"
expect_mode /var/lib/keskade/keys "3770 0:keskade"
getent group keskade >/dev/null || fail "the purge removed the group keskade"

echo "Installing with preseeded answers"
PRESEEDED_KEYDIR=${key_folders#*|}
PRESEEDED_NAME="Fleet Admin"
PRESEEDED_COMPANY="Tessorin Fleet"
export PRESEEDED_KEYDIR PRESEEDED_NAME PRESEEDED_COMPANY
debconf-set-selections <<PRESEED
keskade keskade/keydir string $PRESEEDED_KEYDIR
keskade keskade/name string $PRESEEDED_NAME
keskade keskade/company string $PRESEEDED_COMPANY
PRESEED
install_packages "$deb/next" "$next"
expect_value KeyDir "$PRESEEDED_KEYDIR"
expect_value Name "$PRESEEDED_NAME"
expect_value Company "$PRESEEDED_COMPANY"
expect_mode "$PRESEEDED_KEYDIR" "2770 0:keskade"
as member keskade-control --script "$work/preseeded.scenario" >/dev/null 2>"$work/stderr" || {
  cat "$work/stderr"
  fail "the preseeded scenario failed"
}
DEBIAN_FRONTEND=noninteractive apt-get purge -y keskade-qt keskade >/dev/null 2>&1
[ -f "$PRESEEDED_KEYDIR/$PRESEEDED_NAME.key" ] || fail "the purge removed a key file"

for package in keskade keskade-qt keskade-dbgsym keskade-qt-dbgsym; do
  echo "$package: $(stat -c %s "$deb/first/${package}_${version}_$arch.deb") bytes"
done
echo "debian-package-test: built in $((built - started)) s, whole test $(($(date +%s) - started)) s"
