// Built only by the layout test: power/ may not use the terminal, so this
// include, compiled as a file of power/, must stop the build with the rule.
#include "host/terminal/terminal_screen.h"
