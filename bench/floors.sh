# The floors the program's costs are held to, and what they are measured on,
# for bench/run and bench/footprint alike (sourced, from the project's root):
# both must build and feed them the same way for their figures to agree.

# build_floors DIR: DIR/one-line and DIR/curses-tick, linked as the program
# is (static PIEs, curses inside the tick's).
build_floors() {
  cc -O2 -static-pie -fPIE -o "$1/one-line" bench/one_line.c
  cc -O2 -static-pie -fPIE -o "$1/curses-tick" bench/curses_tick.c $(pkg-config --static --libs ncursesw)
}

# make_supplies DIR: a power-supply folder made for the purpose: a battery
# discharging and a mains supply, each with its uevent file and its
# attribute files.
make_supplies() {
  local pair
  mkdir -p "$1/BAT0" "$1/AC"
  printf '%s\n' POWER_SUPPLY_NAME=BAT0 POWER_SUPPLY_TYPE=Battery POWER_SUPPLY_STATUS=Discharging POWER_SUPPLY_PRESENT=1 \
    POWER_SUPPLY_TECHNOLOGY=Li-ion POWER_SUPPLY_CYCLE_COUNT=120 POWER_SUPPLY_VOLTAGE_MIN_DESIGN=11400000 \
    POWER_SUPPLY_VOLTAGE_NOW=11900000 POWER_SUPPLY_POWER_NOW=9000000 POWER_SUPPLY_ENERGY_FULL_DESIGN=57000000 \
    POWER_SUPPLY_ENERGY_FULL=50000000 POWER_SUPPLY_ENERGY_NOW=30000000 POWER_SUPPLY_CAPACITY=60 \
    POWER_SUPPLY_CAPACITY_LEVEL=Normal POWER_SUPPLY_MODEL_NAME=bench POWER_SUPPLY_MANUFACTURER=bench \
    POWER_SUPPLY_SERIAL_NUMBER=1 >"$1/BAT0/uevent"
  printf '%s\n' POWER_SUPPLY_NAME=AC POWER_SUPPLY_TYPE=Mains POWER_SUPPLY_ONLINE=0 >"$1/AC/uevent"
  for pair in type=Battery status=Discharging present=1 power_now=9000000 energy_full=50000000 energy_now=30000000 capacity=60; do
    echo "${pair#*=}" >"$1/BAT0/${pair%%=*}"
  done
  echo Mains >"$1/AC/type"
  echo 0 >"$1/AC/online"
}

# i3status_config SUPPLIES: i3status's battery module on that folder, a line
# a second.
i3status_config() {
  printf 'general {\n  output_format = "none"\n  interval = 1\n}\norder += "battery 0"\nbattery 0 {\n  path = "%s/BAT%%d/uevent"\n  format = "%%status %%percentage %%remaining"\n}\n' "$1"
}

# minutes_shown PANE: the running time on a pane's screen, in minutes (with
# the caller's tm, its tmux).
minutes_shown() {
  tm capture-pane -p -t "$1" | sed -n 's/.*time running: \([0-9]*\)h:\([0-9]*\)m.*/\1 \2/p' | head -1 |
    awk '{ print $1 * 60 + $2 }'
}
