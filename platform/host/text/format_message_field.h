// One FormatMessageW insert, formatted as its printf-style field asks.
#pragma once

#include "host/text/format_message_arguments.h"
#include "host/text/format_message_template.h"
#include "host/text/format_message_writer.h"

namespace host::message {

// Reads the insert's width, precision and value (in that slot order) and
// writes the field. False once the output no longer fits.
//
// Integers: d i (signed), u x X o (unsigned), 32-bit unless the size is
// ll/I64 (64-bit) or I (pointer-sized); h narrows to 16 bits. Flags - + space
// 0 # and precision (minimum digits) behave as in printf.
// Characters and strings: c and s are wide, C and S narrow (h makes c/s
// narrow, l or w makes C/S wide); narrow text is taken one byte a unit
// (ISO 8859-1), so no byte is lost. Precision limits a string's length; a
// null string prints "(null)". Flag 0 pads these with zeros too, as the
// device's printf does.
bool WriteInsert(MessageWriter& out, const Insert& insert, ArgumentSource& arguments);

}  // namespace host::message
