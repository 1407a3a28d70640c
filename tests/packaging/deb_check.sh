#!/usr/bin/env bash
# Checks the Debian package that "cpack -G DEB" made in BUILD_DIR: its control fields, and the kry it
# holds, unpacked and run: its version and a folder locked and unlocked again.
#   deb_check.sh BUILD_DIR
set -uo pipefail
build=$1
shopt -s nullglob
debs=("$build"/rerorezu_*.deb)
if ((${#debs[@]} != 1)); then
    echo "FAIL: expected one rerorezu_*.deb in $build, found ${#debs[@]}"
    exit 1
fi
deb=${debs[0]}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

for field in "Package rerorezu" "Version 2.0" "Section utils" "Maintainer ROZIRED <info@rozired.example>"; do
    read -r name value <<<"$field"
    got=$(dpkg-deb -f "$deb" "$name")
    [[ $got == "$value" ]] || fail "$name is \"$got\", not \"$value\""
done
[[ $(dpkg-deb -f "$deb" Depends) == *libc6* ]] || fail "Depends has no libc6: dpkg-shlibdeps did not run"

dpkg-deb -x "$deb" "$work/root" || { echo "FAIL: dpkg-deb -x $deb"; exit 1; }
kry=$work/root/usr/bin/kry
[[ -x $kry ]] || { echo "FAIL: the package has no usr/bin/kry"; exit 1; }

# A kry that waits for something that never comes is stopped after 30 s and named.
version=$(timeout 30 "$kry" --version </dev/null 2>&1)
status=$?
((status == 0)) || fail "kry --version ended with status $status: $version"
[[ $version == *"kry 2.0"* ]] || fail "kry --version does not say \"kry 2.0\": $version"

mkdir -p "$work/Daten/Unter ordner"
echo "Grüße" >"$work/Daten/brief.txt"
head -c 100000 /dev/urandom >"$work/Daten/Unter ordner/zufall.bin"
if ! printf 'pw\n' | timeout 30 "$kry" lock "$work/Daten" --password-stdin -q; then
    fail "kry lock did not finish with status 0"
elif ! printf 'pw\n' | timeout 30 "$kry" unlock "$work/Daten.kry" -C "$work/zurueck" --password-stdin -q; then
    fail "kry unlock did not finish with status 0"
elif ! diff -r "$work/Daten" "$work/zurueck"; then
    fail "the unlocked folder differs from the locked one"
fi

((failures == 0)) || exit 1
echo "package $(basename "$deb"): control fields, kry --version and a lock/unlock round trip passed"
