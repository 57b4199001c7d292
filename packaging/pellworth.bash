# bash completion for pellworth: its options, and the values of those that
# take one from a fixed set, a file or a folder. Self-contained, so it works
# with or without the bash-completion package's helpers.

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
        mapfile -t COMPREPLY < <(compgen -W '--device-script --device-power --device-speed --device-sysfs
                                            --device-fail --device-status --device-status-format
                                            --device-refresh --device-all-users
                                            --device-registry -h --help --version' -- "$cur")
    fi
    return 0
}
complete -F _pellworth pellworth
