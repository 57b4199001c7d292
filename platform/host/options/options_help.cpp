/*
 * Supplies the two fixed texts a user can ask for at start-up: the help page and the version line.
 * Neither function looks at the parsed options, the environment or the machine, and neither prints
 * anything: each builds a new string and hands it to its caller, which does the writing. They
 * share no state and can be called in any order. Both texts end with a newline, so a caller need
 * not add one.
 */
#include "host/options/options_help.h"

namespace host {

// The result is a copy of one literal, so every call gives the same text. Defaults and limits in
// it are typed by hand, and the compiler checks none of them against the code they describe. The
// default folder for --device-sysfs, for one, is spelled out here, while DeviceOptions takes it
// from kSystemPowerSupplyRoot. A new option, a new StatusFormat value or a changed default
// therefore needs its edit here too. $XDG_RUNTIME_DIR and UID are printed as those words, not
// filled in.
std::string DeviceOptionsHelp()
{
    return R"(usage: pellworth [OPTION]...

Runs the program on the host device. The program takes no arguments of its
own; a device script is played with --device-script FILE.

Options (each value may also be written as --option=VALUE):
  --device-script FILE    run headless on a virtual clock, playing the device
                          script in FILE (- reads standard input)
  --device-power real|simulated
                          the power source: the machine's battery, or a
                          simulated one (default: real where the machine has a
                          battery, else simulated)
  --device-speed N        the device clock runs N times faster (1 to 100000)
  --device-sysfs DIR      where the kernel's power-supply interface is read
                          (default /sys/class/power_supply)
  --device-fail softkeys|view|class|window
                          the soft-key bar, the report view, the main
                          window's class or the main window cannot be
                          created (as the script's fail lines)
  --device-status         run headless on the real clock for a status bar:
                          one line on standard output at start and at each
                          new report; SIGUSR1 (--device-refresh) presses
                          Refresh; a stop signal or a closed output ends the
                          program.
                          The power source is real unless --device-power
                          says otherwise
  --device-refresh        ask this user's running --device-status runs for a
                          Refresh (each as SIGUSR1, once its record, process
                          id, start time and owner agree), say how many were
                          reached, and end: 0, or 1 when none was
  --device-all-users      with --device-refresh, as root: the runs of every
                          user with a runtime folder in /run/user
  --device-status-format json|plain|i3blocks
                          the status lines: a JSON object each
                          {"text","tooltip","class","percentage"} (default),
                          the short text (the time left) alone, or i3blocks'
                          JSON {"full_text","urgent"}
  --device-registry DIR   the registry of running copies, in which a start
                          finds a running copy and hands over to it (made,
                          mode 0700, if missing). Default: the user's own
                          ($XDG_RUNTIME_DIR/pellworth, else
                          ~/.cache/pellworth, else /tmp/pellworth-UID)
                          for a run on the real clock;
                          none for a script or status run, which is a device
                          of its own and never meets the user's copies
  -h, --help              print this text and exit
  -V, --version           print the program's name and version and exit

A start that finds a copy running in its registry brings that copy to the
front, says so on standard error and ends with 0; if that copy does not
answer within 5 s, the start names it and ends with 4. Without a terminal and
without a script the program runs unseen until it is stopped, and says so.
The stop signals (SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGPWR) close the window
in order within a second, whatever the run waits for; SIGUSR2, SIGALRM and
the other signals no run takes do the same, then end it by the signal itself.
SIGUSR1 presses Refresh, except in a script run, which ignores it. At the terminal: Esc (alone), Ctrl-C or
Ctrl-\ quit, F1/F2 are the soft keys, Ctrl-Z suspends until fg.
Exit status: the program's own (0), also after a stop signal; 1 when
--device-refresh reached no run; 2 when the device cannot start (a bad
option or argument, an unreadable, too large or bad script, an unusable
--device-registry); 3 when a script's output, or the text of --help or
--version, cannot be written; 4 when a running copy did not answer.

The device script has one event a line. Blank lines and lines whose first
character is # are ignored; words are separated by spaces or tabs.
Power and fail lines before any other event describe the device when the
program starts.
  power AC LEVEL   the power status from now on: ACLineStatus AC and
                   BatteryLifePercent LEVEL (each 0 to 255)
  fail softkeys    the soft-key bar cannot be created (start only)
  fail view        the report view cannot be created (start only)
  fail class       the main window's class cannot be registered (start only)
  fail window      the main window cannot be created (start only)
  wait N           N minutes pass on the device clock (0 to 1000000)
  press left       the left soft key is pressed
  press right      the right soft key is pressed
  type TEXT        TEXT is typed: the rest of the line after the one space
                   following "type", spaces kept (UTF-8)
  key NAME         one key: home, end, left, right, up, down, backspace,
                   enter or delete
  sleep SECONDS    the device idles that long in real time (0 to 3600,
                   decimals allowed)
  show             print the report view's text as a JSON string
  close            the system asks the main window to close
A script with a bad line is not run; the error names the line. A script
holds at most 1 MiB; a UTF-8 byte-order mark at its start is skipped.
)";
}

// The compiler joins the three adjacent literals into one, which works only while
// PELLWORTH_VERSION is a macro that expands to a quoted string; a bare number or a std::string
// variable would not compile. Defined as "1.2", it would give the name, a space, 1.2 and a
// newline. The space before the macro name must stay, or the name would be read as a suffix of the
// first literal.
std::string DeviceVersionLine() { return "pellworth " PELLWORTH_VERSION "\n"; }

}  // namespace host
