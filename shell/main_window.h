// The main window: the minute timer, the soft-key bar and the report view.
#pragma once

#include "device.h"

LRESULT CALLBACK MainWndProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);

// The string table's read-only copy of the string, or null.
LPCWSTR LoadResString(UINT id);
