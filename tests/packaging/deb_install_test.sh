#!/usr/bin/env bash
# Installs the package from OUTDIR as a new user of a bare Debian would: into a throwaway root made
# with debootstrap (minbase, from the mirror this machine's apt uses), with apt and without
# recommended packages, so that only its Depends bring what the programs need. There, from the
# installed files: what autopkgtest runs (debian/tests/installed: kry locks, lists, verifies and
# unlocks a folder in both formats, rerorezu and Qt's X11 plugin find all their libraries, rerorezu
# starts), and a purge leaves none of the package's files behind.
# Needs root and the mirror; takes about a minute.
#   deb_install_test.sh OUTDIR
set -uo pipefail
out=$1
cd "$(dirname "$0")/../.." || exit 1
deb=$(realpath "$out/rerorezu_$(dpkg-parsechangelog -SVersion)_$(dpkg --print-architecture).deb")
[[ -f $deb ]] || { echo "FAIL: $deb is missing"; exit 1; }
root=$(mktemp -d /var/tmp/rerorezu-root.XXXXXX)
chmod 755 "$root"  # apt's own user reads its lists there
trap 'rm -rf --one-file-system "$root"' EXIT

failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}
# A command in the throwaway root, stopped after 120 s should it wait for something that never comes.
inside() { timeout 120 chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 "$@"; }

. /etc/os-release
mirror=$(apt-cache policy | awk -v suite="$VERSION_CODENAME/main" '$3 == suite && $5 == "Packages" { print $2; exit }')
[[ -n $mirror ]] || { echo "FAIL: apt knows no mirror of $VERSION_CODENAME/main"; exit 1; }
echo "== debootstrap --variant=minbase $VERSION_CODENAME from $mirror"
if ! timeout 600 debootstrap --variant=minbase "$VERSION_CODENAME" "$root" "$mirror" >"$root.log" 2>&1; then
    tail -20 "$root.log"
    rm -f "$root.log"
    echo "FAIL: debootstrap did not make the root"
    exit 1
fi
rm -f "$root.log"
cp /etc/resolv.conf "$root/etc/resolv.conf"
cp "$deb" "$root/tmp/"

echo "== apt-get install --no-install-recommends ./$(basename "$deb")"
inside apt-get update -qq || fail "apt-get update in the root"
inside env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "/tmp/$(basename "$deb")" \
    >"$root/tmp/install.log" 2>&1 || { cat "$root/tmp/install.log"; echo "FAIL: the package did not install"; exit 1; }

# What autopkgtest runs against the installed package (debian/tests/installed), in the root.
cp debian/tests/installed "$root/tmp/installed"
mkdir "$root/tmp/autopkgtest"
inside env AUTOPKGTEST_TMP=/tmp/autopkgtest bash /tmp/installed || fail "debian/tests/installed failed in the root"

echo "== apt-get purge rerorezu"
files=$(inside dpkg -L rerorezu | while IFS= read -r path; do [[ -f $root$path ]] && echo "$path"; done)
[[ -n $files ]] || fail "dpkg -L names no file of the package"
inside env DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq rerorezu >/dev/null 2>&1 || fail "apt-get purge rerorezu"
left=$(while IFS= read -r path; do [[ -e $root$path ]] && echo "$path"; done <<<"$files")
[[ -z $left ]] || fail "the purge left behind: $left"

((failures == 0)) || exit 1
echo "installed into a bare $VERSION_CODENAME: debian/tests/installed passed, purged without a trace"
