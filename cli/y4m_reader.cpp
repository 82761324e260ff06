#include "cli/y4m_reader.h"

#include <cstring>

namespace quarv::cli {
namespace {

constexpr std::string_view kSignature = "YUV4MPEG2";

bool all_digits(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

// Decimal digits only; false for anything else or a value above limit.
bool parse_number(std::string_view s, uint64_t limit, uint64_t& value) {
    if (!all_digits(s)) return false;
    value = 0;
    for (char c : s) {
        value = value * 10 + uint64_t(c - '0');
        if (value > limit) return false;
    }
    return true;
}

// "n:d" with both parts decimal; 0:0 stands for "unknown", otherwise both
// parts are non-zero.
bool parse_ratio(std::string_view s, Ratio& ratio) {
    const std::size_t colon = s.find(':');
    if (colon == std::string_view::npos) return false;
    uint64_t num = 0, den = 0;
    if (!parse_number(s.substr(0, colon), UINT32_MAX, num) ||
        !parse_number(s.substr(colon + 1), UINT32_MAX, den))
        return false;
    if ((num == 0) != (den == 0)) return false;
    ratio.num = uint32_t(num);
    ratio.den = uint32_t(den);
    return true;
}

bool is_420_8bit(std::string_view c) {
    return c == "420" || c == "420jpeg" || c == "420mpeg2";
}

// What a colour space that is not 8-bit 4:2:0 holds, for the message.
std::string describe_colour_space(std::string_view c) {
    std::string kind;
    std::string_view rest;
    for (std::string_view prefix : {"444", "422", "420", "411", "mono"}) {
        if (c.substr(0, prefix.size()) == prefix) {
            kind = prefix == "mono" ? "monochrome"
                                    : std::string{prefix[0], ':', prefix[1], ':', prefix[2]};
            rest = c.substr(prefix.size());
            break;
        }
    }
    if (kind.empty()) return "unknown";
    if (!rest.empty() && rest[0] == 'p') rest.remove_prefix(1);
    if (all_digits(rest)) return kind + ", " + std::string(rest) + " bits";
    if (rest == "alpha") return kind + " with alpha";
    return kind;
}

bool parse_dimension(std::string_view token, const char* name, int32_t& value, std::string& error) {
    const std::string_view digits = token.substr(1);
    uint64_t v = 0;
    if (!all_digits(digits)) {
        error = "malformed " + std::string(name) + " field '" + std::string(token) +
                "' in the YUV4MPEG2 header";
        return false;
    }
    if (!parse_number(digits, uint64_t(kMaxDimension), v) || v < 2) {
        error = std::string(name) + " " + std::string(digits) + " is out of range (2.." +
                std::to_string(kMaxDimension) + ")";
        return false;
    }
    if (v & 1) {
        error = "odd " + std::string(name) + " " + std::to_string(v) +
                ": 4:2:0 frames need an even width and height";
        return false;
    }
    value = int32_t(v);
    return true;
}

// C420paldv's chroma, as ffmpeg reads it, lies on the top row of each pair
// (in PAL DV itself Cb and Cr on alternate rows); every method takes it midway
// between the two. ffmpeg's scale filter leaves a frame of the same size and
// format alone, whatever the chroma positions, so the command goes through
// 4:4:4: up from the top-row siting, down to midway (128/256 of a row), the
// horizontal siting left where it is (0), and marks the result mpeg2 siting
// (left), which it writes as C420mpeg2. Interlaced material is resampled
// field by field (interl=1), each field's chroma on its own rows.
std::string paldv_message(char interlacing) {
    const std::string fields = interlacing == 't' || interlacing == 'b' ? "interl=1:" : "";
    return "C420paldv is not converted: its chroma lies on the top row of each pair (in PAL DV "
           "Cb and Cr on alternate rows), where every method takes it midway between two rows, "
           "so the colours would shift; resample it to C420mpeg2 first: ffmpeg -i INPUT -vf "
           "scale=" +
           fields + "in_h_chr_pos=0:in_v_chr_pos=0,format=yuv444p,scale=" + fields +
           "out_h_chr_pos=0:out_v_chr_pos=128,format=yuv420p -chroma_sample_location left -f "
           "yuv4mpegpipe - | quarv-convert - OUTPUT";
}

}  // namespace

std::string dropped_field_text(std::string_view field) {
    if (field.substr(0, 7) == "XYSCSS=")
        return std::string(field) +
               " left out of the output: it names the 4:2:0 chroma siting, untrue of the 4:2:2 "
               "output";
    return std::string(field) + " left out of the output: one XCOLORRANGE is kept, FULL or LIMITED";
}

uint64_t frame_bytes(const Y4mHeader& header) {
    const uint64_t luma = uint64_t(header.width) * uint64_t(header.height);
    return luma + 2 * (luma / 4);
}

bool parse_y4m_header(std::string_view line, Y4mHeader& header, std::string& error) {
    header = Y4mHeader{};
    if (line.substr(0, kSignature.size()) != kSignature ||
        (line.size() > kSignature.size() && line[kSignature.size()] != ' ')) {
        error = "not a YUV4MPEG2 stream (no YUV4MPEG2 signature)";
        return false;
    }
    line.remove_prefix(kSignature.size());

    bool seen[128] = {};
    bool paldv = false;
    while (!line.empty()) {
        // Fields are separated by single spaces; extra spaces are tolerated.
        const std::size_t start = line.find_first_not_of(' ');
        if (start == std::string_view::npos) break;
        line.remove_prefix(start);
        const std::size_t end = line.find(' ');
        const std::string_view token = line.substr(0, end);
        line.remove_prefix(end == std::string_view::npos ? line.size() : end);

        const char tag = token[0];
        const std::string_view value = token.substr(1);
        const char* name = nullptr;
        switch (tag) {
            case 'W':
                name = "width";
                break;
            case 'H':
                name = "height";
                break;
            case 'F':
                name = "frame rate";
                break;
            case 'A':
                name = "aspect";
                break;
            case 'I':
                name = "interlacing";
                break;
            case 'C':
                name = "colour space";
                break;
            default:
                break;
        }
        if (name) {
            if (seen[int(tag)]) {
                error = "duplicate " + std::string(name) + " field (" + std::string(1, tag) +
                        ") in the YUV4MPEG2 header";
                return false;
            }
            seen[int(tag)] = true;
        }
        const std::string malformed = "malformed " + std::string(name ? name : "") + " field '" +
                                      std::string(token) + "' in the YUV4MPEG2 header";
        switch (tag) {
            case 'W':
                if (!parse_dimension(token, "width", header.width, error)) return false;
                break;
            case 'H':
                if (!parse_dimension(token, "height", header.height, error)) return false;
                break;
            case 'F': {
                Ratio r;
                if (!parse_ratio(value, r)) {
                    error = malformed;
                    return false;
                }
                header.frame_rate = r;
                break;
            }
            case 'A': {
                Ratio r;
                if (!parse_ratio(value, r)) {
                    error = malformed;
                    return false;
                }
                header.aspect = r;
                break;
            }
            case 'I':
                if (value.size() != 1 || std::strchr("ptbm?", value[0]) == nullptr) {
                    error = malformed;
                    return false;
                }
                header.interlacing = value[0];
                break;
            case 'C':
                if (value.empty()) {
                    error = malformed;
                    return false;
                }
                if (value == "420paldv") {
                    // Refused once the whole header is read: the command
                    // depends on the interlacing, which may come later.
                    paldv = true;
                    break;
                }
                if (!is_420_8bit(value)) {
                    error = "unsupported colour space C" + std::string(value) + " (" +
                            describe_colour_space(value) +
                            "): only 8-bit 4:2:0 is converted (C420, C420jpeg, C420mpeg2)";
                    return false;
                }
                header.colour_space = std::string(value);
                break;
            case 'X': {
                constexpr std::string_view range = "COLORRANGE=";
                constexpr std::string_view siting = "YSCSS=";
                if (value.substr(0, siting.size()) == siting) {
                    header.dropped_fields.push_back("X" + std::string(value));
                    break;
                }
                if (value.substr(0, range.size()) == range) {
                    const std::string_view r = value.substr(range.size());
                    if ((r != "FULL" && r != "LIMITED") || !header.colour_range.empty()) {
                        header.dropped_fields.push_back("X" + std::string(value));
                        break;
                    }
                    header.colour_range = std::string(r);
                }
                header.x_fields.emplace_back(value);
                break;
            }
            default:
                // Unknown fields are skipped, as the format asks of readers.
                break;
        }
    }
    if (paldv) {
        error = paldv_message(header.interlacing);
        return false;
    }
    if (!seen[int('W')]) {
        error = "missing width field (W) in the YUV4MPEG2 header";
        return false;
    }
    if (!seen[int('H')]) {
        error = "missing height field (H) in the YUV4MPEG2 header";
        return false;
    }
    const uint64_t pixels = uint64_t(header.width) * uint64_t(header.height);
    if (pixels > kMaxPixels) {
        error = "frame size " + std::to_string(header.width) + "x" + std::to_string(header.height) +
                " exceeds the maximum of " + std::to_string(kMaxPixels) + " pixels";
        return false;
    }
    return true;
}

Y4mReader::Line Y4mReader::read_line(std::string& line, std::size_t& bytes) {
    line.clear();
    bytes = 0;
    uint8_t c = 0;
    while (bytes <= kMaxLineBytes) {
        if (source_.read(&c, 1) != 1) {
            if (!source_.error().empty()) return Line::read_error;
            return bytes == 0 ? Line::end : Line::unterminated;
        }
        ++bytes;
        if (c == '\n') return Line::ok;
        line.push_back(char(c));
    }
    return Line::too_long;
}

bool Y4mReader::read_header(std::string& error) {
    std::string line;
    std::size_t bytes = 0;
    const Line got = read_line(line, bytes);
    if (got == Line::read_error) {
        error = "cannot read input: " + source_.error();
        return false;
    }
    if (got == Line::end) {
        error = "empty input: not a YUV4MPEG2 stream";
        return false;
    }
    // The signature decides first, so binary junk is named as such.
    const std::string_view head(line.data(), line.size() < 10 ? line.size() : 10);
    if (head.substr(0, kSignature.size()) != kSignature.substr(0, head.size()) ||
        (head.size() > kSignature.size() && head[kSignature.size()] != ' ')) {
        error = "not a YUV4MPEG2 stream (no YUV4MPEG2 signature)";
        return false;
    }
    if (got == Line::too_long) {
        error = "YUV4MPEG2 header longer than " + std::to_string(kMaxLineBytes) + " bytes";
        return false;
    }
    if (got == Line::unterminated) {
        error = "input ends inside the YUV4MPEG2 header";
        return false;
    }
    return parse_y4m_header(line, header_, error);
}

Y4mReader::Frame Y4mReader::read_frame(uint8_t* frame, std::size_t size, std::string& error) {
    if (size < frame_bytes(header_) || header_.width == 0) {
        error = "frame buffer too small";
        return Frame::error;
    }
    const Frame got = read_frame_header(error);
    return got == Frame::ok ? read_frame_data(frame, size, error) : got;
}

Y4mReader::Frame Y4mReader::read_frame_header(std::string& error) {
    const std::string frame = "frame " + std::to_string(frames_read_ + 1);
    std::string line;
    std::size_t bytes = 0;
    switch (read_line(line, bytes)) {
        case Line::end:
            return Frame::end;
        case Line::read_error:
            error = "cannot read input: " + source_.error();
            return Frame::error;
        case Line::too_long:
            error =
                frame + ": FRAME header longer than " + std::to_string(kMaxLineBytes) + " bytes";
            return Frame::error;
        case Line::unterminated:
            if (std::string_view(line).substr(0, 5) ==
                std::string_view("FRAME").substr(0, line.size())) {
                error = "truncated " + frame + ": the input ends inside its FRAME header";
                return Frame::error;
            }
            break;
        case Line::ok:
            break;
    }
    if (line.compare(0, 5, "FRAME") != 0 || (line.size() > 5 && line[5] != ' ')) {
        error = frame + " does not start with a FRAME header";
        return Frame::error;
    }
    frame_parameters_ = line.size() > 6 ? line.substr(6) : std::string();
    return Frame::ok;
}

Y4mReader::Frame Y4mReader::read_frame_data(uint8_t* frame, std::size_t size, std::string& error) {
    const std::string frame_name = "frame " + std::to_string(frames_read_ + 1);
    const uint64_t total = frame_bytes(header_);
    if (size < total || header_.width == 0) {
        error = "frame buffer too small";
        return Frame::error;
    }
    // The file's order, Y, Cb, Cr, is the I420 layout: one read.
    const std::size_t got = source_.read(frame, std::size_t(total));
    if (got != total) {
        if (!source_.error().empty()) {
            error = "cannot read input: " + source_.error();
        } else {
            error = "truncated " + frame_name + ": the input ends after " + std::to_string(got) +
                    " of its " + std::to_string(total) + " bytes";
        }
        return Frame::error;
    }
    ++frames_read_;
    return Frame::ok;
}

}  // namespace quarv::cli
