# fish completion for pellworth: its options, with the values of those that
# take one from a fixed set, a file or a folder. Only the options that go
# with those already given are offered: a script run, a status run and a
# refresh exclude each other, --device-status-format comes with
# --device-status and --device-all-users with --device-refresh, and
# --device-script is given once.

# Whether one of the options named is among the words before the cursor
# (a value of an option, in the word after it, is not an option).
function __pellworth_given
    set -l words (commandline -opc)
    set -l index 2
    while test $index -le (count $words)
        set -l word $words[$index]
        set -l name (string split -m 1 = -- $word)[1]
        contains -- $name $argv; and return 0
        if not string match -q -- '*=*' $word
            and contains -- $word --device-script --device-power --device-speed --device-sysfs --device-fail \
                --device-status-format --device-registry
            set index (math $index + 1)
        end
        set index (math $index + 1)
    end
    return 1
end

complete -c pellworth -f
set -l alone 'not __pellworth_given --device-script --device-status --device-refresh'
complete -c pellworth -l device-script -r -F -n $alone -d 'play a device script on a virtual clock (- reads standard input)'
complete -c pellworth -l device-status -n $alone -d 'headless, one line for a status bar at each new report'
complete -c pellworth -l device-refresh -n $alone -d 'ask the running status runs for a Refresh'
complete -c pellworth -l device-status-format -x -a 'json plain' -n '__pellworth_given --device-status' \
    -d 'the status lines: JSON objects, or the time left alone'
complete -c pellworth -l device-all-users -n '__pellworth_given --device-refresh' \
    -d 'as root, the status runs of every user'
complete -c pellworth -l device-power -x -a 'real simulated' -d 'the power source'
complete -c pellworth -l device-speed -x -d 'the device clock runs N times faster (1 to 100000)'
complete -c pellworth -l device-sysfs -x -a '(__fish_complete_directories)' -d "where the kernel's power-supply interface is read"
complete -c pellworth -l device-fail -x -a 'softkeys view class window' -d 'a part that cannot be created at start'
complete -c pellworth -l device-registry -x -a '(__fish_complete_directories)' -d 'the registry of running copies'
complete -c pellworth -s h -l help -d 'print the options and the script format'
complete -c pellworth -s V -l version -d "print the program's name and version"
