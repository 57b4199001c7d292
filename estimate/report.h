// The report writer: the only way text gets into the report view. The view
// is emptied and then rebuilt piece by piece, each piece one template
// expanded by the device's message formatter.
#pragma once

#include "device.h"

// Room for one formatted piece, terminating NUL included.
#define REPORT_PIECE_CHARS 260

// The report view (an edit control); set by the main window when it creates
// the view, null until then.
extern HWND g_reportView;

// Empties the report view.
void ClearReport();

// Expands the template with its signed 32-bit arguments and appends the
// result at the end of the view.
void ReportFormat(LPCWSTR messageTemplate, ...);

// Appends the text at the end of the view, wherever the caret was.
void ReportAppend(LPCWSTR text);
