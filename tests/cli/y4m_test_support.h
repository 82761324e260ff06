// Small YUV4MPEG2 streams built in memory for the converter's tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quarv::cli::test {

// One 8-bit 4:2:0 frame as a file holds it: planes Y, Cb, Cr.
struct PlanarFrame {
    std::vector<uint8_t> y, cb, cr;
};

// A frame of width x height whose bytes differ from plane to plane and from
// frame to frame: Y from seed, Cb from seed + 100, Cr from seed + 200.
inline PlanarFrame numbered_frame(int width, int height, int seed) {
    PlanarFrame f;
    const std::size_t luma = std::size_t(width) * std::size_t(height);
    for (std::size_t i = 0; i < luma; ++i) f.y.push_back(uint8_t(seed + i * 7));
    for (std::size_t i = 0; i < luma / 4; ++i) {
        f.cb.push_back(uint8_t(seed + 100 + i * 3));
        f.cr.push_back(uint8_t(seed + 200 + i * 5));
    }
    return f;
}

inline void append(std::string& s, const std::vector<uint8_t>& bytes) {
    s.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// header_line without '\n'; each frame preceded by "FRAME\n", or by
// "FRAME <parameters>\n" with parameters[i] for frame i where given.
inline std::string y4m_stream(const std::string& header_line,
                              const std::vector<PlanarFrame>& frames,
                              const std::vector<std::string>& parameters = {}) {
    std::string s = header_line + "\n";
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const PlanarFrame& f = frames[i];
        const bool tagged = i < parameters.size() && !parameters[i].empty();
        s += tagged ? "FRAME " + parameters[i] + "\n" : "FRAME\n";
        append(s, f.y);
        append(s, f.cb);
        append(s, f.cr);
    }
    return s;
}

}  // namespace quarv::cli::test
