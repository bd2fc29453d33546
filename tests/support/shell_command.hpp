#pragma once
// Runs a shell command for a test's set-up (ffmpeg making media, a tool
// probing it) with its output discarded; true when it exited with 0.

#include <cstdlib>
#include <string>

namespace zelmo::testing {

inline bool run_quietly(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

}  // namespace zelmo::testing
