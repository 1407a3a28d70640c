#!/usr/bin/env bash
# Installs the package from OUTDIR as a new user of a bare Debian would: into a throwaway root made
# with debootstrap (minbase, from the mirror this machine's apt uses), with apt and without
# recommended packages, so that only its Depends bring what the programs need. There, from the
# installed files: kry locks, lists, verifies and unlocks a folder in both formats, rerorezu finds
# all its libraries and starts, and a purge leaves none of the package's files behind.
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

[[ $(inside kry --version 2>&1 | head -1) == "kry $(dpkg-parsechangelog -SVersion | sed 's/-[^-]*$//')" ]] ||
    fail "the installed kry --version says \"$(inside kry --version 2>&1 | head -1)\""

# A folder with a file in a subfolder, an executable script and an empty folder, locked, listed,
# verified and unlocked in each format. Only a strong container keeps the empty folder and the mode.
mkdir -p "$root/tmp/Daten/Unter ordner" "$root/tmp/Daten/leer"
echo "Grüße" >"$root/tmp/Daten/brief.txt"
head -c 200000 /dev/urandom >"$root/tmp/Daten/Unter ordner/zufall.bin"
printf '#!/bin/sh\necho hallo\n' >"$root/tmp/Daten/skript.sh"
chmod 750 "$root/tmp/Daten/skript.sh"
for format in kry kryx; do
    strong=() names="Unter ordner/zufall.bin brief.txt skript.sh"
    [[ $format == kryx ]] && strong=(--strong) names="Unter ordner/zufall.bin brief.txt leer skript.sh"
    container=/tmp/Daten.$format
    echo "== $container: kry lock, list, verify, unlock"
    if ! printf 'pw\n' | inside kry lock /tmp/Daten "${strong[@]}" --password-stdin -q; then
        fail "$format: kry lock did not finish with status 0"
        continue
    fi
    listed=$(printf 'pw\n' | inside kry list "$container" --password-stdin | LC_ALL=C sort | paste -sd ' ')
    [[ $listed == "$names" ]] || fail "$format: kry list shows \"$listed\", not \"$names\""
    printf 'pw\n' | inside kry verify "$container" --password-stdin -q || fail "$format: kry verify did not pass"
    if ! printf 'pw\n' | inside kry unlock "$container" -C "/tmp/zurueck-$format" --password-stdin -q; then
        fail "$format: kry unlock did not finish with status 0"
    else
        diff -r -x leer "$root/tmp/Daten" "$root/tmp/zurueck-$format" || fail "$format: the unlocked files differ"
        if [[ $format == kryx ]]; then
            [[ -d $root/tmp/zurueck-$format/leer ]] || fail "kryx: the empty folder did not come back"
            [[ $(stat -c %a "$root/tmp/zurueck-$format/skript.sh") == 750 ]] || fail "kryx: the script lost its mode"
        fi
    fi
    printf 'falsch\n' | inside kry verify "$container" --password-stdin -q 2>/dev/null
    (($? == 2)) || fail "$format: kry verify with a wrong password did not end with status 2"
done

echo "== rerorezu"
missing=$(inside sh -c 'ldd /usr/bin/rerorezu /usr/lib/*/qt6/plugins/platforms/libqxcb.so' | grep "not found")
[[ -z $missing ]] || fail "libraries of rerorezu or Qt's X11 plugin are missing: $missing"
# On Qt's offscreen platform it runs until it is ended: timeout's 124 says it was still running.
inside env QT_QPA_PLATFORM=offscreen timeout 5 rerorezu /tmp >/dev/null 2>&1
status=$?
((status == 124)) || fail "rerorezu ended with status $status within 5 s of its start"

echo "== apt-get purge rerorezu"
files=$(inside dpkg -L rerorezu | while IFS= read -r path; do [[ -f $root$path ]] && echo "$path"; done)
[[ -n $files ]] || fail "dpkg -L names no file of the package"
inside env DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq rerorezu >/dev/null 2>&1 || fail "apt-get purge rerorezu"
left=$(while IFS= read -r path; do [[ -e $root$path ]] && echo "$path"; done <<<"$files")
[[ -z $left ]] || fail "the purge left behind: $left"

((failures == 0)) || exit 1
echo "installed into a bare $VERSION_CODENAME: kry in both formats, rerorezu started, purged without a trace"
