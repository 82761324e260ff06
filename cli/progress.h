// Progress on standard error while converting: frames done and frames per
// second, rewritten in place a few times a second. Only for a terminal; in a
// script or a pipeline one summary line at the end takes its place.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

namespace quarv::cli {

// Whether standard error is a terminal.
bool stderr_is_terminal();

class Progress {
  public:
    Progress(std::FILE* out, bool enabled) : out_(out), enabled_(enabled) {}
    bool enabled() const { return enabled_; }
    void update(uint64_t frames);
    // Ends the line (before any error message): summary and the frames per
    // second, or without a summary the final count.
    void finish(uint64_t frames, const std::string& summary);

  private:
    void print(uint64_t frames, std::chrono::steady_clock::time_point now);
    double fps(uint64_t frames, std::chrono::steady_clock::time_point now) const;

    using clock = std::chrono::steady_clock;
    std::FILE* out_;
    bool enabled_;
    clock::time_point start_ = clock::now();
    clock::time_point last_ = start_;
};

}  // namespace quarv::cli
