// A folder of this user's alone, for the registry of running copies and the
// records of status-bar runs: made (mode 0700, not its parents) or checked,
// and then held by its descriptor, so that no symbolic link or renamed path
// can lead elsewhere.
#pragma once

#include "host/base/file_descriptor.h"

#include <sys/types.h>

#include <filesystem>
#include <string>

namespace host {

struct PrivateFolder {
    FileDescriptor descriptor;  // none when the folder cannot be used
    std::filesystem::path path;  // as given, without trailing slashes
    std::string problem;         // why it cannot be used; empty when it can
};

// Creates the folder or checks the one that is there: a real directory,
// owned by this user, closed to everyone else and usable by its owner.
PrivateFolder OpenPrivateFolder(const std::filesystem::path& folder);

// $XDG_RUNTIME_DIR/pellworth when that variable names a private folder of
// this user, else ~/.cache/pellworth when the home folder and its cache
// folder are this user's, else <temp dir>/pellworth-<uid>.
std::filesystem::path DefaultPrivateFolder();

// "user alice (uid 1001)", or "the user with uid 1001" for an account with
// no name, read from /etc/passwd.
std::string UserName(uid_t uid);

}  // namespace host
