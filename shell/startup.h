// Start-up: one copy at a time, the main window class and the main window.
#pragma once

#include "device.h"

// The module's instance handle, kept for the main window's resources.
extern HINSTANCE g_appInstance;

// Registers the main window class; 0 on failure.
ATOM RegisterMainClass(HINSTANCE hInstance);

// Creates and shows the main window; FALSE if it could not be created.
BOOL CreateMainWindow(HINSTANCE hInstance, int nShowCmd);
