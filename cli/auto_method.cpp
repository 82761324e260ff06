#include "cli/auto_method.h"

#include <cstring>

namespace quarv::cli {

namespace {

bool one_of(char c, const char* set) {
    return c != 0 && std::strchr(set, c) != nullptr;
}

}  // namespace

FrameKind frame_kind(char stream_interlacing, std::string_view parameters) {
    while (!parameters.empty()) {
        const std::size_t end = parameters.find(' ');
        const std::string_view token = parameters.substr(0, end);
        parameters.remove_prefix(end == std::string_view::npos ? parameters.size() : end + 1);
        if (token.size() != 4 || token[0] != 'I') continue;
        if (!one_of(token[1], "tTbB123") || !one_of(token[2], "pi") || !one_of(token[3], "pi?"))
            continue;
        if (token[3] == 'p') return FrameKind::progressive;
        if (token[3] == 'i') return FrameKind::interlaced;
        return FrameKind::unknown;
    }
    switch (stream_interlacing) {
        case 'p':
            return FrameKind::progressive;
        case 't':
        case 'b':
            return FrameKind::interlaced;
        default:
            return FrameKind::unknown;
    }
}

std::string without_interlacing_tags(std::string_view parameters) {
    std::string kept;
    while (!parameters.empty()) {
        const std::size_t end = parameters.find(' ');
        const std::string_view token = parameters.substr(0, end);
        parameters.remove_prefix(end == std::string_view::npos ? parameters.size() : end + 1);
        if (token.empty() || token[0] == 'I') continue;
        if (!kept.empty()) kept += ' ';
        kept += token;
    }
    return kept;
}

}  // namespace quarv::cli
