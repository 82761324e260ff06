// Progress on standard error while converting: frames done and frames per
// second, rewritten in place a few times a second. Only for a terminal; in a
// script or a pipeline the converter stays quiet.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>

namespace quarv::cli {

// Whether standard error is a terminal.
bool stderr_is_terminal();

class Progress {
  public:
    Progress(std::FILE* out, bool enabled) : out_(out), enabled_(enabled) {}
    void update(uint64_t frames);
    // Prints the final count and ends the line (before any error message).
    void finish(uint64_t frames);

  private:
    void print(uint64_t frames, std::chrono::steady_clock::time_point now);

    using clock = std::chrono::steady_clock;
    std::FILE* out_;
    bool enabled_;
    clock::time_point start_ = clock::now();
    clock::time_point last_ = start_;
};

}  // namespace quarv::cli
