#!/usr/bin/env bash
# What scripts/package makes of the sources before it builds: the original sources are the same
# bytes whatever the umask, and a work tree with changed or untracked files is refused unless
# --allow-dirty, which then takes them along. Works on a clone of the checkout's last commit.
#   package_sources_test.sh SOURCE_DIR
set -uo pipefail
source_dir=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

git clone -q --no-hardlinks "$source_dir" "$work/clone" || { echo "FAIL: git clone $source_dir"; exit 1; }
cd "$work/clone" || exit 1
orig=rerorezu_$(dpkg-parsechangelog -SVersion | sed 's/-[^-]*$//').orig.tar.xz

for mask in 022 077 002; do
    (umask "$mask" && scripts/package --orig-only "$work/$mask" >/dev/null) || fail "umask $mask: scripts/package --orig-only failed"
done
cmp -s "$work/022/$orig" "$work/077/$orig" || fail "the original sources differ between umask 022 and 077"
cmp -s "$work/022/$orig" "$work/002/$orig" || fail "the original sources differ between umask 022 and 002"
modes=$(tar -tvJf "$work/022/$orig" | awk '{ print $1 }' | sort -u | paste -sd ' ')
[[ $modes == "-rw-r--r-- -rwxr-xr-x drwxr-xr-x" ]] || fail "the original sources hold the modes $modes"

echo extra >untracked.txt
if scripts/package --orig-only "$work/dirty" >"$work/dirty.log" 2>&1; then
    fail "a work tree with an untracked file was packaged"
else
    grep -q "untracked.txt" "$work/dirty.log" || fail "the refusal does not name the file: $(cat "$work/dirty.log")"
fi
rm untracked.txt
echo "# changed" >>README.md
scripts/package --orig-only "$work/changed" >/dev/null 2>&1 && fail "a work tree with a changed file was packaged"
echo extra >untracked.txt
if scripts/package --allow-dirty --orig-only "$work/allowed" >/dev/null 2>&1; then
    listed=$(tar -tJf "$work/allowed/$orig")
    grep -q "/untracked.txt$" <<<"$listed" || fail "--allow-dirty left the untracked file out"
    tar -xJf "$work/allowed/$orig" -C "$work" --wildcards '*/README.md'
    tail -1 "$work"/rerorezu-*/README.md | grep -qx "# changed" || fail "--allow-dirty left the change out"
else
    fail "--allow-dirty refused the work tree"
fi

((failures == 0)) || exit 1
echo "original sources the same under every umask; changed and untracked files refused, or taken with --allow-dirty"
