#!/usr/bin/env bash
# Installs the build into a fresh folder and checks what a user and a desktop find there: exactly the
# expected files, icons of the right size, a desktop entry and metainfo that their validators accept,
# man pages in German and English that render without a warning, and a MIME type that recognises a
# real container.
#   install_test.sh BUILD_DIR gui|nogui
set -uo pipefail
build=$1 gui=$2
id=example.rozired.Rerorezu
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix

failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

if ! cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1; then
    cat "$work/install.log"
    echo "FAIL: cmake --install $build did not finish"
    exit 1
fi

# Every installed file: the build it comes with (all, or gui with the desktop program) and what it
# must be (exe: an executable; png N: an N x N PNG; file: there).
expected=(
    "all bin/kry                                                exe"
    "gui bin/rerorezu                                           exe"
    "all share/man/man1/kry.1                                   file"
    "all share/man/de/man1/kry.1                                file"
    "gui share/man/man1/rerorezu.1                              file"
    "gui share/man/de/man1/rerorezu.1                           file"
    "all share/bash-completion/completions/kry                  file"
    "all share/mime/packages/$id.xml                            file"
    "all share/doc/rerorezu/copyright                           file"
    "gui share/applications/$id.desktop                         file"
    "gui share/metainfo/$id.metainfo.xml                        file"
    "gui share/kio/servicemenus/rerorezu-einschliessen.desktop  file"
    "gui share/nemo/actions/rerorezu-einschliessen.nemo_action  file"
    "gui share/rerorezu/nautilus-script                         exe"
    "gui share/icons/hicolor/scalable/apps/$id.svg              file"
    "gui share/icons/hicolor/48x48/apps/$id.png                 png 48"
    "gui share/icons/hicolor/256x256/apps/$id.png               png 256"
    "gui share/icons/hicolor/scalable/mimetypes/application-x-rerorezu.svg  file"
    "gui share/icons/hicolor/48x48/mimetypes/application-x-rerorezu.png     png 48"
    "gui share/icons/hicolor/256x256/mimetypes/application-x-rerorezu.png   png 256"
)

# Big-endian 32-bit number at byte offset $2 of file $1.
be32() { od -An -tu1 -j"$2" -N4 "$1" | awk '{ print (($1 * 256 + $2) * 256 + $3) * 256 + $4 }'; }

wanted=()
for row in "${expected[@]}"; do
    read -r when path kind size <<<"$row"
    [[ $when == all || $gui == gui ]] || continue
    wanted+=("$path")
    file=$prefix/$path
    if [[ ! -f $file ]]; then
        fail "$path is not installed"
        continue
    fi
    case $kind in
        exe) [[ -x $file ]] || fail "$path is not executable" ;;
        png)
            signature=$(od -An -tx1 -N16 "$file" | tr -d ' \n')
            if [[ $signature != 89504e470d0a1a0a0000000d49484452 ]]; then
                fail "$path is not a PNG (it starts with $signature)"
            elif [[ $(be32 "$file" 16)x$(be32 "$file" 20) != "${size}x$size" ]]; then
                fail "$path is $(be32 "$file" 16)x$(be32 "$file" 20), not ${size}x$size"
            fi
            ;;
    esac
done

# Nothing else: no library, header or test program of the build finds its way onto a system.
extra=$(cd "$prefix" && find . -type f -o -type l | sed 's|^\./||' | sort |
    comm -23 - <(printf '%s\n' "${wanted[@]}" | sort))
[[ -z $extra ]] && echo "installed: ${#wanted[@]} files" || fail "installed but not expected: $extra"

# No program carries a RUNPATH or RPATH: a copy in a writable folder would load libraries from there.
for program in kry rerorezu; do
    [[ -f $prefix/bin/$program ]] || continue
    paths=$(readelf -d "$prefix/bin/$program" | grep -E '\((RUNPATH|RPATH)\)')
    [[ -z $paths ]] || fail "bin/$program carries a library path: $paths"
done

# The man pages render without a single warning, and man's index finds their NAME line. "man PAGE"
# finds the English page, "man -L de PAGE" (or a German locale) the German one.
for page in kry rerorezu; do
    [[ $page == rerorezu && $gui != gui ]] && continue
    for language in en de; do
        folder=man1
        [[ $language == en ]] || folder=$language/man1
        man=$prefix/share/man/$folder/$page.1
        [[ -f $man ]] || continue
        warnings=$(groff -man -Tutf8 -ww -z "$man" 2>&1) || fail "groff failed on $folder/$page.1"
        [[ -z $warnings ]] || fail "groff warns about $folder/$page.1: $warnings"
        lexgrog "$man" >/dev/null 2>&1 || fail "lexgrog finds no NAME line in $folder/$page.1"
        options=()
        [[ $language == en ]] || options=(-L "$language")
        found=$(MANPATH=$prefix/share/man man "${options[@]}" -w "$page" 2>&1)
        [[ $found == "$man" ]] || fail "man ${options[*]} -w $page finds \"$found\", not $folder/$page.1"
    done
done

# The MIME package compiles, and its magic matches the first bytes of a container the installed kry
# writes. update-mime-database writes a match as ">OFFSET=", a 16-bit length and the bytes.
if [[ -x $prefix/bin/kry ]] && update-mime-database "$prefix/share/mime" >"$work/mime.log" 2>&1; then
    grep -qx '50:application/x-rerorezu:\*\.kry' "$prefix/share/mime/globs2" ||
        fail "the MIME database has no glob *.kry for application/x-rerorezu"
    mkdir -p "$work/tree/sub" && echo Inhalt >"$work/tree/sub/datei"
    # Stopped after 30 s should it wait for something that never comes.
    if printf 'pw\n' | timeout 30 "$prefix/bin/kry" lock "$work/tree" --password-stdin -q; then
        head=$(od -An -tx1 -N4 "$work/tree.kry" | tr -d ' \n')
        magic=$(od -An -tx1 -v "$prefix/share/mime/magic" | tr -d ' \n')
        [[ $magic == *3e303d0004"$head"* ]] ||
            fail "the MIME magic does not match a container's first bytes ($head)"
    else
        fail "the installed kry could not lock a folder"
    fi
    grep -qx '50:application/x-rerorezu:\*\.kryx' "$prefix/share/mime/globs2" ||
        fail "the MIME database has no glob *.kryx for application/x-rerorezu"
    if printf 'pw\n' | timeout 30 "$prefix/bin/kry" lock "$work/tree" --strong --password-stdin -q; then
        head=$(od -An -tx1 -N8 "$work/tree.kryx" | tr -d ' \n')
        [[ $magic == *3e303d0008"$head"* ]] ||
            fail "the MIME magic does not match a strong container's first bytes ($head)"
    else
        fail "the installed kry could not lock a folder into a strong container"
    fi
else
    cat "$work/mime.log" 2>/dev/null
    fail "update-mime-database rejects $id.xml (or kry is not installed)"
fi

if [[ $gui == gui ]]; then
    desktop=$prefix/share/applications/$id.desktop
    metainfo=$prefix/share/metainfo/$id.metainfo.xml
    out=$(desktop-file-validate "$desktop" 2>&1) && [[ -z $out ]] || fail "desktop-file-validate: $out"
    out=$(appstreamcli validate --no-net "$metainfo" 2>&1) || fail "appstreamcli validate: $out"
    # What the desktop shows of the entry is English where no language is named, German beside it.
    for key in GenericName Comment Keywords; do
        grep -q "^$key=[A-Za-z]" "$desktop" && grep -q "^$key\[de\]=" "$desktop" ||
            fail "the desktop entry has no $key with its German form beside it"
    done
    grep -q '^[A-Za-z]*\[en\]=' "$desktop" && fail "the desktop entry keeps an English form beside its default"
    # The names the desktop entry uses lead to installed files.
    exec=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$desktop")
    icon=$(sed -n 's/^Icon=//p' "$desktop")
    type=$(sed -n 's/^MimeType=\([^;]*\);$/\1/p' "$desktop")
    [[ -x $prefix/bin/$exec ]] || fail "Exec=$exec is not an installed program"
    [[ -f $prefix/share/icons/hicolor/scalable/apps/$icon.svg ]] || fail "Icon=$icon is not an installed icon"
    [[ -f $prefix/share/mime/${type:-none}.xml ]] || fail "MimeType=$type is not in the MIME database"
    # The icon the MIME type names, as its icon-name file gives it, is installed.
    mime_icon=$(sed -n 's/.*<icon name="\([^"]*\)".*/\1/p' "$prefix/share/mime/packages/$id.xml")
    [[ -n $mime_icon && -f $prefix/share/icons/hicolor/scalable/mimetypes/$mime_icon.svg ]] ||
        fail "the MIME type names the icon \"$mime_icon\", which is not installed"
    grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" ||
        fail "the metainfo does not launch $id.desktop"
    # The program opens files; folders only through the file managers' own actions.
    grep -q "inode/directory" "$desktop" && fail "the desktop entry claims folders"
    # Each action starts the installed program on the folder, with the installed icon.
    for action in kio/servicemenus/rerorezu-einschliessen.desktop nemo/actions/rerorezu-einschliessen.nemo_action; do
        file=$prefix/share/$action
        grep -qx "Name=Lock with Rerorezu" "$file" || fail "$action: no English name"
        grep -qx "Name\[de\]=Mit Rerorezu einschließen" "$file" || fail "$action: no German name"
        exec=$(sed -n 's/^Exec=\([^ ]*\) %[fF]$/\1/p' "$file")
        [[ -n $exec && -x $prefix/bin/$exec ]] || fail "$action: Exec does not start an installed program on the folder"
        icon=$(sed -n 's/^Icon\(-Name\)\{0,1\}=//p' "$file")
        [[ -f $prefix/share/icons/hicolor/scalable/apps/$icon.svg ]] || fail "$action: Icon=$icon is not an installed icon"
    done
    # Dolphin's service menu is no desktop entry of the freedesktop kind (desktop-file-validate refuses
    # its type): KDE reads Type=Service, MimeType and Actions, and a group for each action named.
    menu=$prefix/share/kio/servicemenus/rerorezu-einschliessen.desktop
    grep -qx "Type=Service" "$menu" || fail "the Dolphin action is not of Type=Service"
    grep -qx "MimeType=inode/directory;" "$menu" || fail "the Dolphin action is not offered on folders"
    # One window per folder picked would stack them: the action is for one folder, as in Nemo.
    grep -qx "X-KDE-MaxNumberOfUrls=1" "$menu" || fail "the Dolphin action is offered for several folders"
    actions=$(sed -n 's/^Actions=//p' "$menu" | tr ';' ' ')
    [[ -n ${actions// /} ]] || fail "the Dolphin service menu names no action"
    for action in $actions; do
        grep -qxF "[Desktop Action $action]" "$menu" || fail "the Dolphin action $action has no group of its own"
    done
    grep -qx "Extensions=dir;" "$prefix/share/nemo/actions/rerorezu-einschliessen.nemo_action" ||
        fail "the Nemo action is not offered on folders"
    grep -qx "Selection=s" "$prefix/share/nemo/actions/rerorezu-einschliessen.nemo_action" ||
        fail "the Nemo action is offered for several folders"
    # GNOME Files' script, run as GNOME Files runs it (in the folder shown, with the names picked),
    # starts the installed program on the first of them.
    mkdir -p "$work/fake-bin" "$work/shown/Briefe"
    printf '#!/bin/sh\nprintf "%%s\\n" "$@" >"%s"\n' "$work/started" >"$work/fake-bin/rerorezu"
    chmod +x "$work/fake-bin/rerorezu"
    (cd "$work/shown" && PATH=$work/fake-bin:$PATH "$prefix/share/rerorezu/nautilus-script" Briefe andere) ||
        fail "the GNOME Files script failed"
    [[ $(cat "$work/started" 2>/dev/null) == Briefe ]] ||
        fail "the GNOME Files script started rerorezu with \"$(cat "$work/started" 2>/dev/null)\", not the folder picked"
fi

((failures == 0)) || exit 1
echo "all checks passed"
