// Whether a process of the test's has taken in what was sent to it: it waits
// in the kernel (poll) with no signal pending. A wait on that event, in
// place of a guess at how long taking it in lasts.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace support {

// Waits at most a minute; false if the process never settled so, or ended.
inline bool WaitUntilIdle(pid_t pid)
{
    const std::string proc = "/proc/" + std::to_string(pid);
    const auto settled = [&] {
        std::ifstream wchan(proc + "/wchan");
        std::string waiting;
        if (!std::getline(wchan, waiting) || waiting.find("poll") == std::string::npos)
            return false;
        std::ifstream status(proc + "/status");
        for (std::string line; std::getline(status, line);) {
            if (line.starts_with("SigPnd:") || line.starts_with("ShdPnd:")) {
                if (line.find_first_not_of("0\t ", 7) != std::string::npos)
                    return false;
            }
        }
        return true;
    };
    for (int i = 0; i < 30000; i++) {
        if (settled())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

}  // namespace support
