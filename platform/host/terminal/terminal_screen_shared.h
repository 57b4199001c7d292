// What the terminal screen's files share (its set-up, its signals and its
// drawing): curses itself, kept out of terminal_screen.h, and the few
// constants and helpers more than one of them uses.
#pragma once

#include "host/terminal/terminal_screen.h"

#include <csignal>

#define NCURSES_WIDECHAR 1
#include <curses.h>

namespace host {

struct TerminalScreen::Screen {
    SCREEN* screen;
};

namespace terminal_screen {

// The colour pair of the highlighted frame.
constexpr short kHighlightPair = 1;

// The most of a terminal the screen takes, far past any real one: curses
// keeps three copies of every cell, so a terminal that says it is 65535 by
// 65535 (stty lets it) would take all the memory there is. Past it the
// terminal is left blank, the phone centred within it.
constexpr int kMostColumns = 1000;
constexpr int kMostRows = 500;

// The terminal's own signals, taken through a descriptor in the kernel wait
// rather than by handlers that interrupt whatever runs.
sigset_t TerminalSignals();

// Installed for SIGTSTP, which stays held and so never runs it: curses
// finds a handler of the program's own and leaves SIGTSTP alone, where it
// would otherwise put in and take out one of its own around every update.
void SuspendHeld(int);

void SetSuspendAction(void (*action)(int));

// Before the terminal is given back (which writes to it), output stopped
// with Ctrl-S is started again, and what a terminal that reads nothing still
// holds is dropped, so that giving it back never waits.
void ReleaseOutput();

}  // namespace terminal_screen

}  // namespace host
