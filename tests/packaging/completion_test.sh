#!/usr/bin/env bash
# Calls kry's bash completion the way bash does and compares what it offers.
#   completion_test.sh KRY_COMPLETION_FILE
set -uo pipefail
# shellcheck source=/dev/null
source "$1"
export LC_ALL=C
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
export HOME=$work
mkdir -p "Ordner A" daten sub.kry
touch a.kry B.KRY c.kryx notiz.txt daten/x.kry

failed=0
if [[ $(complete -p kry 2>/dev/null) != *"-F _kry "* ]]; then
    echo "FAIL: sourcing the file does not register _kry for kry"
    failed=1
fi

# The words of the command line up to the cursor as bash splits them ("|" between words; by default
# bash splits at "=" too, as in "--overwrite|=|a"), and the completions expected, sorted, "," between.
cases=(
    'kry|'                                   'convert,help,key,list,lock,mount,passwd,umount,unlock,verify'
    'kry|lo'                                 'lock'
    'kry|-'                                  '--help,--version,-V,-h'
    'kry|help|'                              'convert,key,list,lock,mount,passwd,umount,unlock,verify'
    'kry|help|lock|'                         ''
    'kry|lock|--'                            '--help,--level,--output,--password-stdin,--quiet,--replace,--store,--strong'
    'kry|lock|daten|--level|'                ''
    'kry|passwd|'                            'B.KRY,Ordner A,a.kry,c.kryx,daten,sub.kry'
    'kry|unlock|-'                           '--directory,--help,--overwrite=,--password-stdin,--quiet,-C,-h,-q'
    'kry|list|-'                             '--help,--long,--password-stdin,--quiet,-h,-l,-q'
    'kry|verify|-'                           '--help,--password-stdin,--quiet,-h,-q'
    'kry|convert|--'                         '--help,--level,--output,--password-stdin,--quiet,--remove-old,--replace,--store'
    'kry|convert|'                           'B.KRY,Ordner A,a.kry,c.kryx,daten,sub.kry'
    'kry|lock|'                              'Ordner A,daten,sub.kry'
    'kry|unlock|'                            'B.KRY,Ordner A,a.kry,c.kryx,daten,sub.kry'
    'kry|list|d'                             'daten'
    'kry|lock|~/d'                           '~/daten'
    'kry|unlock|~/'                          '~/B.KRY,~/Ordner A,~/a.kry,~/c.kryx,~/daten,~/sub.kry'
    'kry|verify|daten/'                      'daten/x.kry'
    'kry|unlock|a.kry|-C|'                   'Ordner A,daten,sub.kry'
    'kry|unlock|a.kry|--directory|O'         'Ordner A'
    'kry|unlock|a.kry|--directory|=|d'       'daten'
    'kry|unlock|a.kry|--directory=d'         '--directory=daten'
    'kry|lock|daten|-o|'                     'B.KRY,Ordner A,a.kry,c.kryx,daten,notiz.txt,sub.kry'
    'kry|lock|daten|--output|=|n'            'notiz.txt'
    'kry|unlock|a.kry|--overwrite|'          'all,none'
    'kry|unlock|a.kry|--overwrite|='         'all,none'
    'kry|unlock|a.kry|--overwrite|=|n'       'none'
    'kry|unlock|a.kry|--overwrite='          '--overwrite=all,--overwrite=none'
    'kry|unlock|a.kry|--overwrite=a'         '--overwrite=all'
    'kry|lock|-C|'                           ''
    'kry|lock|daten|--overwrite|=|'          ''
    'kry|mount|'                             'B.KRY,Ordner A,a.kry,c.kryx,daten,sub.kry'
    'kry|mount|a.kry|'                       'Ordner A,daten,sub.kry'
    'kry|mount|-f|a.kry|O'                   'Ordner A'
    'kry|mount|-'                            '--foreground,--help,--password-stdin,--quiet,-f,-h,-q'
    'kry|umount|'                            'Ordner A,daten,sub.kry'
    'kry|umount|-'                           '--help,--lazy,--quiet,-h,-q,-z'
    'kry|key|'                               'new'
    'kry|key|new|-o|n'                       'notiz.txt'
    'kry|frobnicate|'                        ''
)

for ((i = 0; i < ${#cases[@]}; i += 2)); do
    IFS='|' read -r -a COMP_WORDS <<<"${cases[i]}"
    # read drops an empty last word: the cursor stands on a new, empty word.
    [[ ${cases[i]} == *'|' ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=()
    _kry kry "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    got=$(printf '%s\n' "${COMPREPLY[@]}" | sed '/^$/d' | sort | paste -sd, -)
    if [[ $got != "${cases[i + 1]}" ]]; then
        echo "FAIL: ${cases[i]//|/ }"
        echo "      expected: ${cases[i + 1]}"
        echo "      offered:  $got"
        failed=1
    fi
done
exit $failed
