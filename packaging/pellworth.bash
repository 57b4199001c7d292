# bash completion for pellworth: its options, and the values of those that
# take one from a fixed set, a file or a folder. Self-contained, so it works
# with or without the bash-completion package's helpers. Only the options
# that go with those already given are offered: a script run, a status run
# and a refresh exclude each other, --device-status-format comes with
# --device-status and --device-all-users with --device-refresh, and
# --device-script is given once.

# Fills COMPREPLY with the values of option $1 that begin with $2; fails if
# the option takes no value.
_pellworth_values()
{
    case $1 in
    --device-script)
        compopt -o filenames 2>/dev/null
        mapfile -t COMPREPLY < <(compgen -f -- "$2")
        ;;
    --device-sysfs | --device-registry)
        compopt -o filenames 2>/dev/null
        mapfile -t COMPREPLY < <(compgen -d -- "$2")
        ;;
    --device-power)
        mapfile -t COMPREPLY < <(compgen -W 'real simulated' -- "$2")
        ;;
    --device-fail)
        mapfile -t COMPREPLY < <(compgen -W 'softkeys view class window' -- "$2")
        ;;
    --device-status-format)
        mapfile -t COMPREPLY < <(compgen -W 'json plain i3blocks' -- "$2")
        ;;
    --device-speed)
        # A number: nothing to offer.
        ;;
    *)
        return 1
        ;;
    esac
}

# The options that take a value, which may be the next word.
_pellworth_takes_value()
{
    case $1 in
    --device-script | --device-power | --device-speed | --device-sysfs | --device-fail | --device-status-format | \
        --device-registry) return 0 ;;
    esac
    return 1
}

# Prints the options that go with the words before the cursor.
_pellworth_options()
{
    local script=no status=no refresh=no index=1 word
    while ((index < COMP_CWORD)); do
        word=${COMP_WORDS[index]}
        case ${word%%=*} in
        --device-script) script=yes ;;
        --device-status) status=yes ;;
        --device-refresh) refresh=yes ;;
        esac
        # A value of its own word: "--option value", or "--option = value".
        if [[ $word != *=* ]] && _pellworth_takes_value "$word"; then
            [[ ${COMP_WORDS[index + 1]:-} == = ]] && index=$((index + 1))
            index=$((index + 1))
        fi
        index=$((index + 1))
    done
    local options=(--device-power --device-speed --device-sysfs --device-fail --device-registry -h --help -V --version)
    [[ $script == no && $status == no && $refresh == no ]] && options+=(--device-script --device-status --device-refresh)
    [[ $status == yes ]] && options+=(--device-status-format)
    [[ $refresh == yes ]] && options+=(--device-all-users)
    printf '%s\n' "${options[@]}"
}

_pellworth()
{
    local cur=${COMP_WORDS[COMP_CWORD]} previous=
    ((COMP_CWORD >= 1)) && previous=${COMP_WORDS[COMP_CWORD - 1]}
    COMPREPLY=()

    # A value attached with "=" comes as one word "--option=value" when "="
    # does not break words, else as "--option" "=" "value" (bash's default).
    if [[ $cur == --*=* ]]; then
        local option=${cur%%=*}
        _pellworth_values "$option" "${cur#*=}" && COMPREPLY=("${COMPREPLY[@]/#/$option=}")
        return 0
    fi
    if [[ $cur == = ]]; then
        _pellworth_values "$previous" ""
        return 0
    fi
    if [[ $previous == = ]] && ((COMP_CWORD >= 2)); then
        _pellworth_values "${COMP_WORDS[COMP_CWORD - 2]}" "$cur"
        return 0
    fi
    _pellworth_values "$previous" "$cur" && return 0

    if [[ $cur == -* ]]; then
        mapfile -t COMPREPLY < <(compgen -W "$(_pellworth_options)" -- "$cur")
    fi
    return 0
}
complete -F _pellworth pellworth
