// Pellworth's windows seen from another process: found by class and title,
// read with messages the system carries across processes.
#pragma once

#include <windows.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

inline constexpr wchar_t kProgramClass[] = L"pellworth";
inline constexpr wchar_t kProgramTitle[] = L"Pellworth 0.7";
inline constexpr int kReportViewId = 101;
inline constexpr WORD kRefreshCommand = 103;
inline constexpr WORD kRightKeyCommand = 104;

// Every top-level window with the program's class and title.
std::vector<HWND> ProgramWindows();

// The window's text through WM_GETTEXTLENGTH and WM_GETTEXT; nullopt if the
// window did not answer within a few seconds.
std::optional<std::wstring> ReadText(HWND window);

// Where each line of a multi-line edit control begins (EM_GETLINECOUNT and
// EM_LINEINDEX).
std::vector<int> EditLineStarts(HWND edit);

// The visible top-level windows that the window owns.
std::vector<HWND> OwnedPopups(HWND owner);

// The window's child controls, in order.
std::vector<HWND> Children(HWND parent);

std::wstring ClassOf(HWND window);

// Polls until the condition holds or the time is up; returns whether it held.
bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit);
