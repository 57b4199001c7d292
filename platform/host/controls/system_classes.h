// The window classes the device itself provides to every program: the edit
// control, the soft-key bar and the message box.
#pragma once

#include "host/windows/window_manager.h"

namespace host {

void RegisterSystemClasses(WindowManager& windows);

LRESULT CALLBACK SoftKeyBarWindowProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK MessageBoxWindowProc(HWND, UINT, WPARAM, LPARAM);

inline constexpr char16_t kSoftKeyBarClass[] = u"menu_worker";
inline constexpr char16_t kMessageBoxClass[] = u"Dialog";

}  // namespace host
