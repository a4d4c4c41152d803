#!/bin/bash

# SPDX-FileCopyrightText: 2026 The tesvar developers
#
# SPDX-License-Identifier: MIT

# The installed bash completion of tesvarctl, sourced in a real bash, against a configuration
# whose values hold shell text ($(...), backticks, quotes, spaces, globs): nothing in them
# runs, and each offered word, put on the command line as readline puts it, is the value
# whole. Once with bash-completion's helpers and once without them.
#   completion.sh CMAKE BUILD_DIR
set -u
cmake=$1
build=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$cmake" --install "$build" --component tesvarctl --prefix "$work/usr" >/dev/null || exit 1
completion=$work/usr/share/bash-completion/completions/tesvarctl
[[ -f $completion ]] || { echo "not installed: $completion"; exit 1; }

# Files the globs in the values would match, and a directory whose name is shell text.
mkdir -p "$work/cwd/a" "$work/dir \$(touch $work/ran-dir)"
touch "$work/cwd/x.cfg" "$work/cwd/y.cfg"
config="$work/dir \$(touch $work/ran-dir)/config.cfg"
cat >"$config" <<EOF
Selector "sel\$(touch\${IFS}ran-sel)"
NAME_ON_VELM win\`touch\${IFS}$work/ran-name\`
CH "l\$(touch $work/ran-label)" "\$(touch $work/ran-1)"
CH tick "\`touch $work/ran-2\`"
CH "two words" it's"a"test
CH star *.cfg
CH class [a]?
CH brace {x,y}
CH tilde ~root
CH "sp ace" "  padded"
CH var \$HOME\${PATH}
EOF
values=("\$(touch $work/ran-1)" "\`touch $work/ran-2\`" "it's\"a\"test" '*.cfg' '[a]?' '{x,y}'
    '~root' '  padded' '$HOME${PATH}')
labels=("l\$(touch $work/ran-label)" tick "two words" star class brace tilde "sp ace" var)

failures=0
fail()
{
    echo "FAIL ($mode): $*"
    ((failures++))
}

# Completes the command line $1 (cursor at its end) and leaves the words in COMPREPLY.
complete_line()
{
    COMP_LINE=$1
    COMP_POINT=${#1}
    COMP_WORDS=()
    # Words as readline splits this test's lines: at spaces outside quotes.
    local rest=$1 word="" quote="" c i
    for ((i = 0; i < ${#rest}; i++)); do
        c=${rest:i:1}
        if [[ -n $quote ]]; then
            [[ $c == "$quote" ]] && quote=""
            word+=$c
        elif [[ $c == '\' ]]; then
            word+=$c${rest:i+1:1}
            ((i++))
        elif [[ $c == "'" || $c == '"' ]]; then
            quote=$c
            word+=$c
        elif [[ $c == ' ' ]]; then
            [[ -n $word ]] && COMP_WORDS+=("$word")
            word=""
        else
            word+=$c
        fi
    done
    COMP_WORDS+=("$word")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=()
    pushd "$work/cwd" >/dev/null || exit 1
    _tesvarctl
    popd >/dev/null || exit 1
}

# What the shell makes of the word open + reply (+ the quote readline closes): exactly one
# word, printed NUL-ended, run where the globs would match.
taken()
{
    (cd "$work/cwd" && eval "w=($1)" && ((${#w[@]} == 1)) && printf '%s' "${w[0]}")
}

expect_words()
{
    local line=$1 open=$2
    shift 2
    complete_line "$line"
    if ((${#COMPREPLY[@]} != $#)); then
        fail "$line: ${#COMPREPLY[@]} words offered, $# expected: ${COMPREPLY[*]}"
        return
    fi
    local i close=""
    [[ -n $open ]] && close=${open: -1}
    [[ $open == "\$'" ]] && close="'"
    for ((i = 0; i < $#; i++)); do
        local want=${*:i+1:1}
        local got
        got=$(taken "$open${COMPREPLY[i]}$close")
        [[ $got == "$want" ]] || fail "$line: offered ${COMPREPLY[i]}, taken as [$got], not [$want]"
    done
}

run_checks()
{
    local c="tesvarctl -c '$config'"
    # Every value, then every label, each whole.
    expect_words "$c set " "" "${values[@]}" "${labels[@]}"
    # After an opened quote, and after typed escapes: the words that begin with what is typed.
    expect_words "$c set '\$(" "'" "${values[0]}"
    expect_words "$c set \"\`" '"' "${values[1]}"
    expect_words "$c set \$'it\\'s" "\$'" "${values[2]}"
    expect_words "$c set \\*" "" '*.cfg'
    expect_words "$c set two\\ " "" "two words"
    expect_words "$c set '  p" "'" '  padded'
    expect_words "$c set \\\$HOME" "" '$HOME${PATH}'
    # ask: the configuration's node names, then the commands, then SetValue's values.
    expect_words "$c ask " "" "sel\$(touch\${IFS}ran-sel)" "win\`touch\${IFS}$work/ran-name\`"
    complete_line "$c ask chSelector Is"
    [[ ${COMPREPLY[*]} == IsBusy ]] || fail "ask's command: ${COMPREPLY[*]}"
    expect_words "$c ask chSelector SetValue \\~" "" '~root'
    # Options: those of the command.
    complete_line "$c set --"
    [[ " ${COMPREPLY[*]} " == *" --any "* && " ${COMPREPLY[*]} " != *" --json "* ]] ||
        fail "set's options: ${COMPREPLY[*]}"
    complete_line "$c watch --r"
    [[ ${COMPREPLY[*]} == --reconnect ]] || fail "watch's options: ${COMPREPLY[*]}"
    complete_line "tesvarctl --h"
    [[ ${COMPREPLY[*]} == "--host --help" ]] || fail "options before a command: ${COMPREPLY[*]}"
    complete_line "tesvarctl w"
    [[ ${COMPREPLY[*]} == watch ]] || fail "the commands: ${COMPREPLY[*]}"

    local ran
    ran=$(cd "$work" && ls -d ran-* cwd/ran-* 2>/dev/null)
    [[ -z $ran ]] || fail "the configuration's text ran: $ran"
}

export PATH=$work/usr/bin:$PATH
for mode in bash-completion plain; do
    (
        if [[ $mode == bash-completion ]]; then
            if [[ ! -f /usr/share/bash-completion/bash_completion ]]; then
                echo "SKIP ($mode): not installed"
                exit 0
            fi
            # shellcheck disable=SC1091
            source /usr/share/bash-completion/bash_completion
        fi
        # shellcheck disable=SC1090
        source "$completion"
        run_checks
        exit $((failures > 0))
    ) || failures=$((failures + 1))
done
if ((failures > 0)); then
    echo "completion: failed"
    exit 1
fi
echo "completion: passed"
