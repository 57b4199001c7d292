// Identifiers shared by the resource script and the program's code. Plain
// numbers only: the resource compiler's preprocessor reads this file too.
#pragma once

// Child windows, resources and commands
#define IDC_REPORT 101
#define IDR_MENUBAR 102
#define IDM_REFRESH 103
#define IDM_RIGHTKEY 104

// Timers of the main window
#define IDT_MINUTE 1

// Strings: one block of the string table, 40000..40015
#define IDS_REFRESH 40001
#define IDS_RIGHTKEY 40002
#define IDS_ERR_CAPTION 40003
#define IDS_ERR_TEXT 40004
