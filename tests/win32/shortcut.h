// Where a shell shortcut (.lnk) points, read as Explorer reads it: through
// the shell's IShellLinkW.
#pragma once

#include <optional>
#include <string>

// The shortcut's target path, or nullopt with the reason in *problem.
std::optional<std::wstring> ShortcutTarget(const std::wstring& shortcut, std::string* problem);
