#include "cli/progress.h"

#include "cli/files.h"

namespace quarv::cli {

bool stderr_is_terminal() {
    return is_terminal(2);
}

void Progress::update(uint64_t frames) {
    if (!enabled_) return;
    const clock::time_point now = clock::now();
    if (now - last_ < std::chrono::milliseconds(250)) return;
    last_ = now;
    print(frames, now);
}

void Progress::finish(uint64_t frames, const std::string& summary) {
    if (!enabled_) return;
    if (summary.empty())
        print(frames, clock::now());
    else
        std::fprintf(out_, "\rquarv-convert: %s (%.1f fps)", summary.c_str(),
                     fps(frames, clock::now()));
    std::fputc('\n', out_);
    std::fflush(out_);
    enabled_ = false;
}

double Progress::fps(uint64_t frames, clock::time_point now) const {
    const double seconds = std::chrono::duration<double>(now - start_).count();
    return seconds > 0 ? double(frames) / seconds : 0.0;
}

void Progress::print(uint64_t frames, clock::time_point now) {
    std::fprintf(out_, "\rquarv-convert: %llu frames, %.1f fps ",
                 static_cast<unsigned long long>(frames), fps(frames, now));
    std::fflush(out_);
}

}  // namespace quarv::cli
