#!/usr/bin/env bash
# Checks what scripts/package made in OUTDIR as a Debian developer would before signing it: lintian
# (no error, no warning), the dependencies of the binary package, the files it holds, and the
# hardening of both programs. With a second folder from another run of
# scripts/package, also that both runs gave the same packages, byte for byte.
#   deb_check.sh OUTDIR [OTHER_OUTDIR]
set -uo pipefail
out=$1 other=${2:-}
cd "$(dirname "$0")/../.." || exit 1
version=$(dpkg-parsechangelog -SVersion)
arch=$(dpkg --print-architecture)
deb=$out/rerorezu_${version}_$arch.deb
dbgsym=$out/rerorezu-dbgsym_${version}_$arch.deb
changes=$out/rerorezu_${version}_$arch.changes
for file in "$deb" "$dbgsym" "$changes"; do
    [[ -f $file ]] || { echo "FAIL: $file is missing"; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

echo "== lintian -EvIL +pedantic $(basename "$changes")"
lintian -EvIL +pedantic --fail-on error,warning "$changes" 2>&1 || fail "lintian reports an error or a warning"

# The dependencies, which dpkg-shlibdeps computes from the programs' libraries: a package whose
# dependencies could not be computed is no package.
depends=$(dpkg-deb -f "$deb" Depends)
names=$(tr ',|' '\n\n' <<<"$depends" | awk '{ print $1 }')
for library in libc6 libstdc++6 libsodium23 libqt6widgets6 libqt6svg6; do
    grep -qxF "$library" <<<"$names" || fail "Depends has no $library: \"$depends\""
done

# Exactly these files, the man pages and documents compressed as Debian has them.
expected=(
    usr/bin/kry
    usr/bin/rerorezu
    usr/share/applications/example.rozired.Rerorezu.desktop
    usr/share/bash-completion/completions/kry
    usr/share/doc/rerorezu/README.md.gz
    usr/share/doc/rerorezu/benchmarks.md.gz
    usr/share/doc/rerorezu/changelog.Debian.gz
    usr/share/doc/rerorezu/changelog.gz
    usr/share/doc/rerorezu/command-line.md.gz
    usr/share/doc/rerorezu/copyright
    usr/share/doc/rerorezu/desktop.md.gz
    usr/share/doc/rerorezu/development.md.gz
    usr/share/doc/rerorezu/kryx-format.md.gz
    usr/share/doc/rerorezu/nothing-is-lost.md.gz
    usr/share/doc/rerorezu/security.md.gz
    usr/share/doc/rerorezu/web.md.gz
    usr/share/doc/rerorezu/what-is-kept.md.gz
    usr/share/icons/hicolor/256x256/apps/example.rozired.Rerorezu.png
    usr/share/icons/hicolor/48x48/apps/example.rozired.Rerorezu.png
    usr/share/icons/hicolor/scalable/apps/example.rozired.Rerorezu.svg
    usr/share/icons/hicolor/256x256/mimetypes/application-x-rerorezu.png
    usr/share/icons/hicolor/48x48/mimetypes/application-x-rerorezu.png
    usr/share/icons/hicolor/scalable/mimetypes/application-x-rerorezu.svg
    usr/share/kio/servicemenus/rerorezu-einschliessen.desktop
    usr/share/lintian/overrides/rerorezu
    usr/share/man/de/man1/kry.1.gz
    usr/share/man/de/man1/rerorezu.1.gz
    usr/share/man/man1/kry.1.gz
    usr/share/man/man1/rerorezu.1.gz
    usr/share/metainfo/example.rozired.Rerorezu.metainfo.xml
    usr/share/mime/packages/example.rozired.Rerorezu.xml
    usr/share/nemo/actions/rerorezu-einschliessen.nemo_action
    usr/share/rerorezu/nautilus-script
)
dpkg-deb -x "$deb" "$work/root" || { echo "FAIL: dpkg-deb -x $deb"; exit 1; }
files=$(cd "$work/root" && find . -type f -o -type l | sed 's|^\./||' | sort)
unexpected=$(comm -13 <(printf '%s\n' "${expected[@]}" | sort) <(echo "$files"))
missing=$(comm -23 <(printf '%s\n' "${expected[@]}" | sort) <(echo "$files"))
[[ -z $unexpected ]] || fail "the package holds files it should not: $unexpected"
[[ -z $missing ]] || fail "the package lacks: $missing"
cmp -s "$work/root/usr/share/doc/rerorezu/copyright" debian/copyright ||
    fail "usr/share/doc/rerorezu/copyright is not debian/copyright"
# The upstream changes, as Debian keeps them beside its own.
zcat "$work/root/usr/share/doc/rerorezu/changelog.gz" 2>/dev/null | cmp -s - NEWS ||
    fail "usr/share/doc/rerorezu/changelog.gz is not NEWS"

# No installed program carries a RUNPATH or RPATH: a copy in a writable folder would load
# libraries from there.
while IFS= read -r -d '' program; do
    readelf -h "$program" >/dev/null 2>&1 || continue
    paths=$(readelf -d "$program" 2>/dev/null | grep -E '\((RUNPATH|RPATH)\)')
    [[ -z $paths ]] || fail "${program#"$work/root/"} carries a library path: $paths"
done < <(find "$work/root" -type f -print0)

# hardening-check on both programs. Two of its answers depend on more than the build:
# - stack-clash protection: it recognises only the probing loop of frames of many pages; a program
#   whose largest frame needs one probe or none is "unknown";
# - control-flow integrity: the program carries the IBT and SHSTK marking only when every object
#   linked into it does, Debian 12's startup files (Scrt1.o, crti.o, crtn.o) do not.
# For those, every compilation unit must have been compiled with the option (the producer strings
# of the -dbgsym package), and the control-flow marking may be missing only where the system's own
# Scrt1.o lacks it.
dpkg-deb -x "$dbgsym" "$work/dbg" || fail "dpkg-deb -x $dbgsym"
producers=$(find "$work/dbg" -type f -exec readelf -z -p .debug_str {} \; 2>/dev/null | grep -o 'GNU C.*' | sort -u)
[[ -n $producers ]] || fail "the -dbgsym package holds no compilation unit"
scrt1=$(gcc -print-file-name=Scrt1.o)
for program in kry rerorezu; do
    echo "== hardening-check usr/bin/$program"
    report=$(hardening-check "$work/root/usr/bin/$program" 2>&1)
    echo "$report"
    while IFS= read -r line; do
        [[ $line == *:\ yes* || $line == */usr/bin/$program: ]] && continue
        case $line in
            *"Stack clash protection: unknown, no -fstack-clash-protection instructions found"*)
                ! grep -qv -- '-fstack-clash-protection' <<<"$producers" ||
                    fail "$program: a compilation unit lacks -fstack-clash-protection" ;;
            *"Control flow integrity: no, not found!"*)
                if readelf -n "$scrt1" | grep -q 'x86 feature: IBT, SHSTK'; then
                    fail "$program: no control-flow marking although $scrt1 has one"
                fi
                ! grep -qv -- '-fcf-protection' <<<"$producers" ||
                    fail "$program: a compilation unit lacks -fcf-protection" ;;
            *) fail "$program: hardening-check says \"${line# }\"" ;;
        esac
    done <<<"$report"
done

if [[ -n $other ]]; then
    echo "== the same packages from two builds"
    for file in "$deb" "$dbgsym"; do
        again=$other/$(basename "$file")
        sha256sum "$file" "$again"
        cmp -s "$file" "$again" || fail "$(basename "$file") differs between $out and $other"
    done
fi

((failures == 0)) || exit 1
echo "package $(basename "$deb"): lintian, dependencies, files, hardening$([[ -n $other ]] && echo ", reproducibility") passed"
