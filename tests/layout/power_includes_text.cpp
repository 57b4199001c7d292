// Built only by the layout test: the same probe as
// power_includes_terminal.cpp, with an include that power/ may make, so that
// the probe is seen to build when the include is allowed.
#include "host/power/power_source.h"
#include "host/text/text_codec.h"
