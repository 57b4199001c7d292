#compdef pellworth
# zsh completion for pellworth: its options, with the values of those that
# take one from a fixed set, a file or a folder. Only the options that go
# with those already given are offered: a script run, a status run and a
# refresh exclude each other, --device-status-format comes with
# --device-status and --device-all-users with --device-refresh, and
# --device-script is given once.

local -A given
local index=2 word
# The options among the words before the cursor (a value of an option, in
# the word after it, is not an option).
while (( index < CURRENT )); do
  word=${words[index]}
  given[${word%%=*}]=1
  if [[ $word != *=* ]]; then
    case $word in
    --device-script | --device-power | --device-speed | --device-sysfs | --device-fail | --device-status-format | \
        --device-registry) (( index++ )) ;;
    esac
  fi
  (( index++ ))
done

local -a specs
specs=(
  '--device-power=[the power source]:power source:(real simulated)'
  '--device-speed=[the device clock runs N times faster]:speed (1 to 100000): '
  "--device-sysfs=[where the kernel's power-supply interface is read]:power-supply folder:_files -/"
  '*--device-fail=[a part that cannot be created at start]:part:(softkeys view class window)'
  '--device-registry=[the registry of running copies]:registry folder:_files -/'
  '(- *)'{-h,--help}'[print the options and the script format]'
  '(- *)'{-V,--version}"[print the program's name and version]"
)
if (( ! ${+given[--device-script]} && ! ${+given[--device-status]} && ! ${+given[--device-refresh]} )); then
  specs+=(
    '(--device-status --device-refresh)--device-script=[play a device script on a virtual clock]:device script:_files'
    '(--device-script --device-refresh)--device-status[headless, one line for a status bar at each new report]'
    '(--device-script --device-status)--device-refresh[ask the running status runs for a Refresh]'
  )
fi
(( ${+given[--device-status]} )) &&
  specs+=('--device-status-format=[the status lines]:format:(json plain)')
(( ${+given[--device-refresh]} )) &&
  specs+=('--device-all-users[as root, the status runs of every user]')

_arguments -s : $specs
