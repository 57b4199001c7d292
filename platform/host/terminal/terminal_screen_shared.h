// What the terminal screen's files share (its set-up, its signals and its
// drawing): curses itself, kept out of terminal_screen.h, and the few
// constants and helpers more than one of them uses.
#pragma once

#include "host/terminal/terminal_screen.h"

#include <chrono>
#include <csignal>
#include <cstdio>

#define NCURSES_WIDECHAR 1
#include <curses.h>

namespace host {

struct TerminalScreen::Screen {
    SCREEN* screen;
    FILE* out;  // what curses writes through: a descriptor of its own on the terminal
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

// How long what the program last wrote (its leaving the screen) is given to
// reach a terminal that takes nothing, when the terminal is given back,
// before it is let go: well within the second a stop has to end a run.
constexpr std::chrono::milliseconds kGivingBackPatience{300};

}  // namespace terminal_screen

}  // namespace host
