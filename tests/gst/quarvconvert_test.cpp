// quarvconvert in a GstHarness: which caps it takes and refuses, its output
// against the engine's for every method and every format pair, auto's
// choice from caps and buffer flags, the history's life, and properties
// changed between buffers.
#include <gst/check/gstharness.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/method_table.h"
#include "tests/gst/gst_test_support.h"

namespace quarv::gst_test {
namespace {

constexpr int kWidth = 70;  // GStreamer pads these rows: 72, 36 and 140 bytes
// Twelve luma rows give six chroma rows, three for each field of an interlaced frame.
constexpr int kHeight = 12;

// The extra fields are appended as they stand, so the string has to bring its own leading comma,
// as in ",interlace-mode=mixed".
std::string caps_of(GstVideoFormat format, const std::string& extra = "") {
    return std::string("video/x-raw,format=") + gst_video_format_to_string(format) +
           ",width=" + std::to_string(kWidth) + ",height=" + std::to_string(kHeight) +
           ",framerate=25/1" + extra;
}

// quarvconvert between the harness's pads, with a bus for its messages.
class Element {
  public:
    // GStreamer has to be started first, or the harness would find no element of this name. The
    // bus is kept here as well as on the element, so that error() can read messages after a push
    // has failed.
    Element() {
        start_gstreamer();
        h_ = gst_harness_new("quarvconvert");
        bus_ = gst_bus_new();
        gst_element_set_bus(h_->element, bus_);
    }
    ~Element() {
        gst_harness_teardown(h_);
        gst_object_unref(bus_);
    }
    // The destructor releases both raw pointers, so a copy would release them a second time.
    Element(const Element&) = delete;
    Element& operator=(const Element&) = delete;

    // Downstream takes out_caps; upstream sends in_caps and a segment (a
    // refusal shows at the next buffer: caps are sticky, delivered with it).
    void set_caps(const std::string& in_caps, const std::string& out_caps) {
        // Downstream's caps go first, because the element has to know what it may output when the
        // input caps reach it.
        gst_harness_set_sink_caps_str(h_, out_caps.c_str());
        send_caps(in_caps);
    }
    void send_caps(const std::string& in_caps) {
        // A stream-start event must come before the caps and the segment, and belongs once at the
        // head of the stream. Sending caps again later therefore skips it.
        if (!stream_started_) {
            gst_harness_push_event(h_, gst_event_new_stream_start("quarvconvert-test"));
            stream_started_ = true;
        }
        GstCaps* caps = gst_caps_from_string(in_caps.c_str());
        gst_harness_push_event(h_, gst_event_new_caps(caps));
        // The event holds its own reference to the caps, so the one from parsing is dropped here.
        gst_caps_unref(caps);
        send_segment();
    }
    // Buffers need a segment before them. This one is a plain time segment starting at zero, so
    // the timestamps of the tests can be used as they are.
    void send_segment() {
        GstSegment segment;
        gst_segment_init(&segment, GST_FORMAT_TIME);
        gst_harness_push_event(h_, gst_event_new_segment(&segment));
    }
    // Parses the text into the property's own type, so enum values can be given by name and
    // numbers as digits.
    void set(const char* property, const char* value) {
        gst_util_set_object_arg(G_OBJECT(h_->element), property, value);
    }
    // A flush drops the segment but leaves the caps in place, so only the segment has to be sent
    // again before the next buffer.
    void flush() {
        gst_harness_push_event(h_, gst_event_new_flush_start());
        gst_harness_push_event(h_, gst_event_new_flush_stop(TRUE));
        send_segment();
    }

    // The flags are added to those the buffer has; general ones such as DISCONT and the video ones
    // such as INTERLACED share one word. The timestamp isn't advanced from push to push: a test
    // that wants it to move calls set_times again.
    GstFlowReturn push(GstVideoFormat format, const Picture& p, guint flags = 0,
                       int extra_stride = 0) {
        GstBuffer* buffer = input_buffer(format, p, extra_stride);
        GST_BUFFER_FLAG_SET(buffer, flags);
        GST_BUFFER_PTS(buffer) = pts_;
        GST_BUFFER_DURATION(buffer) = duration_;
        return push_raw(buffer);
    }
    // The harness takes ownership of the buffer, also when the push fails, so the caller must not
    // unref it.
    GstFlowReturn push_raw(GstBuffer* buffer) { return gst_harness_push(h_, buffer); }
    // The timestamp and duration of the next buffers pushed (none by default).
    void set_times(GstClockTime pts, GstClockTime duration) {
        pts_ = pts;
        duration_ = duration;
    }
    // The next output, read back in the format downstream took.
    Planes422 pull(GstVideoFormat format) {
        // Doesn't wait: the conversion has already run inside the push. With no output the planes
        // are empty, so a comparison with an expected picture fails instead of the test hanging.
        GstBuffer* buffer = gst_harness_try_pull(h_);
        if (!buffer) return {};
        Planes422 out = read_output(buffer, format, kWidth, kHeight);
        gst_buffer_unref(buffer);
        return out;
    }
    // A push that fails is recorded but doesn't stop the test; the pull then returns whatever
    // output there is, or empty planes.
    Planes422 convert(GstVideoFormat in, GstVideoFormat out, const Picture& p, guint flags = 0) {
        EXPECT_EQ(push(in, p, flags), GST_FLOW_OK);
        return pull(out);
    }
    // The harness's sink pad is the one the element pushes into, so its current caps are those the
    // element settled on. The result is empty if none have arrived.
    std::string output_caps() {
        GstCaps* caps = gst_pad_get_current_caps(h_->sinkpad);
        if (!caps) return "";
        gchar* text = gst_caps_to_string(caps);
        std::string result = text;
        g_free(text);
        gst_caps_unref(caps);
        return result;
    }
    // The text of the first error message on the bus, or "".
    std::string error() {
        // Messages of other types ahead of the error are thrown away, and the error itself is
        // taken off the bus, so a second call looks for the next one.
        GstMessage* message = gst_bus_pop_filtered(bus_, GST_MESSAGE_ERROR);
        if (!message) return "";
        GError* error = nullptr;
        gst_message_parse_error(message, &error, nullptr);
        std::string text = error->message;
        g_error_free(error);
        gst_message_unref(message);
        return text;
    }

  private:
    GstHarness* h_;
    GstBus* bus_;
    // Set by the first send_caps, and not reset by a flush, which doesn't end the stream.
    bool stream_started_ = false;
    // Without a timestamp on the buffers, the element has nothing to detect a gap from; only the
    // history test sets one.
    GstClockTime pts_ = GST_CLOCK_TIME_NONE;
    GstClockTime duration_ = GST_CLOCK_TIME_NONE;
};

struct CapsCase {
    const char* what;
    std::string in_caps;
    std::string out_caps;
    // Taken: fields the output caps must show. Refused: words of the message.
    std::vector<std::string> expected;
    // Chooses the checks: an accepted case looks for the expected fields in the output caps, a
    // refused one for the expected words in the error message.
    bool taken;
};

TEST(QuarvConvertCaps, TakesAndRefuses) {
    // Going from 4:2:0 to 4:2:2 gives each luma row a chroma row of its own, so the chroma site
    // becomes cosited vertically and stays as it was horizontally: mpeg2 turns into cosited, jpeg
    // into v-cosited. Where downstream names no format, YUY2 is expected.
    const CapsCase cases[] = {
        {"fields pass through, chroma cosited after upsampling",
         "video/x-raw,format=I420,width=70,height=12,framerate=30000/1001,"
         "pixel-aspect-ratio=10/11,colorimetry=bt709,interlace-mode=interleaved,"
         "field-order=top-field-first,chroma-site=mpeg2",
         "video/x-raw,format=UYVY",
         {"format=(string)UYVY", "width=(int)70", "height=(int)12",
          "framerate=(fraction)30000/1001", "pixel-aspect-ratio=(fraction)10/11",
          "colorimetry=(string)bt709", "interlace-mode=(string)interleaved",
          "field-order=(string)top-field-first", "chroma-site=(string)cosited"},
         true},
        {"centred chroma becomes vertically cosited",
         caps_of(GST_VIDEO_FORMAT_NV21, ",chroma-site=jpeg"),
         "video/x-raw",
         {"format=(string)YUY2", "chroma-site=(string)v-cosited"},
         true},
        {"planar out",
         caps_of(GST_VIDEO_FORMAT_YV12, ",interlace-mode=mixed"),
         "video/x-raw,format=Y42B",
         {"format=(string)Y42B", "interlace-mode=(string)mixed"},
         true},
        {"odd width",
         "video/x-raw,format=I420,width=71,height=12,framerate=25/1",
         "video/x-raw",
         {"odd size 71x12"},
         false},
        {"odd height",
         "video/x-raw,format=NV12,width=70,height=13,framerate=25/1",
         "video/x-raw",
         {"odd size 70x13"},
         false},
        {"10-bit",
         caps_of(GST_VIDEO_FORMAT_I420_10LE),
         "video/x-raw",
         {"10-bit", "I420_10LE"},
         false},
        {"4:4:4", caps_of(GST_VIDEO_FORMAT_Y444), "video/x-raw", {"4:4:4", "Y444"}, false},
        {"4:2:2 in", caps_of(GST_VIDEO_FORMAT_YUY2), "video/x-raw", {"4:2:2", "YUY2"}, false},
        {"RGB", caps_of(GST_VIDEO_FORMAT_RGBA), "video/x-raw", {"not YUV", "RGBA"}, false},
        {"a 4:2:0 layout it does not read",
         caps_of(GST_VIDEO_FORMAT_NV12_64Z32),
         "video/x-raw",
         {"4:2:0 layout", "NV12_64Z32"},
         false},
        {"downstream takes no 4:2:2",
         caps_of(GST_VIDEO_FORMAT_I420),
         "video/x-raw,format=RGB",
         {},
         false},
    };
    // One I420 picture serves each case. At 70x12 I420, YV12 and NV21 buffers all take 1296 bytes,
    // so the accepted cases get a buffer of the right size, and only caps are checked here, not
    // pixels. A refused case fails before the content matters.
    const Picture picture = random_picture(kWidth, kHeight, 1);
    for (const CapsCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A new element for each case keeps caps and error messages from carrying over.
        Element element;
        element.set_caps(c.in_caps, c.out_caps);
        const GstFlowReturn flow = element.push(GST_VIDEO_FORMAT_I420, picture);
        if (c.taken) {
            EXPECT_EQ(flow, GST_FLOW_OK);
            const std::string caps = element.output_caps();
            for (const std::string& field : c.expected)
                EXPECT_NE(caps.find(field), std::string::npos) << field << " not in " << caps;
        } else {
            // The refusal shows as the result of the push. The case where downstream takes only
            // RGB lists no words, so there the result alone is checked.
            EXPECT_EQ(flow, GST_FLOW_NOT_NEGOTIATED);
            const std::string message = element.error();
            for (const std::string& words : c.expected)
                EXPECT_NE(message.find(words), std::string::npos)
                    << words << " not in \"" << message << "\"";
        }
    }
}

// Consecutive seeds make the pictures differ from each other: pictures(3, 10) uses seeds 10, 11
// and 12.
std::vector<Picture> pictures(int count, uint32_t seed) {
    std::vector<Picture> result;
    for (int i = 0; i < count; ++i) result.push_back(random_picture(kWidth, kHeight, seed + i));
    return result;
}

// Three frames in a row, so that the history methods compare with a
// previous frame.
TEST(QuarvConvertOutput, EveryMethodAsTheEngine) {
    const std::vector<Picture> in = pictures(3, 10);
    // The table index picks the engine's method and the table's name sets the property, so this
    // also checks that the two agree. Each method gets a new element, whose history starts empty
    // like that of the new Converter in engine_output.
    for (int m = 0; m < kMethodCount; ++m) {
        SCOPED_TRACE(method_description(m).name);
        Element element;
        element.set("method", method_description(m).name);
        element.set_caps(caps_of(GST_VIDEO_FORMAT_I420), caps_of(GST_VIDEO_FORMAT_YUY2));
        const std::vector<Planes422> expected = engine_output(in, uint32_t(m));
        for (std::size_t i = 0; i < in.size(); ++i)
            EXPECT_TRUE(element.convert(GST_VIDEO_FORMAT_I420, GST_VIDEO_FORMAT_YUY2, in[i]) ==
                        expected[i])
                << "frame " << i;
    }
}

TEST(QuarvConvertOutput, EveryFormatPairAsTheEngine) {
    const GstVideoFormat sources[] = {GST_VIDEO_FORMAT_I420, GST_VIDEO_FORMAT_YV12,
                                      GST_VIDEO_FORMAT_NV12, GST_VIDEO_FORMAT_NV21};
    const GstVideoFormat dests[] = {GST_VIDEO_FORMAT_YUY2, GST_VIDEO_FORMAT_UYVY,
                                    GST_VIDEO_FORMAT_YVYU, GST_VIDEO_FORMAT_Y42B};
    const MethodIndex methods[] = {MethodIndex::p_4samples, MethodIndex::i_2s_luma_alt,
                                   MethodIndex::i_2s_f_adapt};
    const std::vector<Picture> in = pictures(2, 20);
    for (MethodIndex m : methods) {
        // Computed once per method: the picture is the same in whichever layout it reaches the
        // element, so all sixteen format pairs must give these planes.
        const std::vector<Planes422> expected = engine_output(in, uint32_t(m));
        for (GstVideoFormat from : sources) {
            for (GstVideoFormat to : dests) {
                SCOPED_TRACE(std::string(method_description(uint32_t(m)).name) + " " +
                             gst_video_format_to_string(from) + " to " +
                             gst_video_format_to_string(to));
                Element element;
                element.set("method", method_description(uint32_t(m)).name);
                element.set_caps(caps_of(from), caps_of(to));
                for (std::size_t i = 0; i < in.size(); ++i)
                    EXPECT_TRUE(element.convert(from, to, in[i]) == expected[i]) << "frame " << i;
            }
        }
    }
}

// Rows longer than the caps' default, as a video meta says: every plane is
// read at its own stride.
TEST(QuarvConvertOutput, StridesOfTheVideoMeta) {
    const Picture picture = random_picture(kWidth, kHeight, 25);
    const uint32_t method = uint32_t(MethodIndex::i_4samples);
    // A single frame with a method that isn't field-adaptive, so that strides are the only thing
    // under test.
    const Planes422 expected = engine_output({picture}, method)[0];
    for (GstVideoFormat from : {GST_VIDEO_FORMAT_I420, GST_VIDEO_FORMAT_YV12, GST_VIDEO_FORMAT_NV12,
                                GST_VIDEO_FORMAT_NV21}) {
        SCOPED_TRACE(gst_video_format_to_string(from));
        Element element;
        element.set("method", method_description(method).name);
        element.set_caps(caps_of(from), caps_of(GST_VIDEO_FORMAT_YUY2));
        // With 40 extra bytes the I420 rows are 112 and 76 bytes long, and both NV12 planes have
        // rows of 112. An element that used the strides of the caps, 72 and 36, would read 0xEE
        // padding as picture.
        EXPECT_EQ(element.push(from, picture, 0, 40), GST_FLOW_OK);
        EXPECT_TRUE(element.pull(GST_VIDEO_FORMAT_YUY2) == expected);
    }
}

struct AutoCase {
    const char* interlace_mode;
    // Set on the buffer itself, where they matter in mixed mode, as each frame there says for
    // itself whether it is interlaced.
    guint flags;
    const char* interlace;  // the property
    FrameKind kind;         // what auto must take the frame for
};

// The method property is left at its default. The cases set out the order of precedence: an
// interlace property other than auto decides alone, then caps that say progressive or interleaved,
// and only with mixed caps the buffer's INTERLACED flag. So mixed caps with flags 0 mean
// progressive, while interleaved caps with flags 0 still mean interlaced.
TEST(QuarvConvertAuto, FromCapsBufferFlagsAndOverride) {
    constexpr guint interlaced = GST_VIDEO_BUFFER_FLAG_INTERLACED;
    constexpr guint tff = GST_VIDEO_BUFFER_FLAG_INTERLACED | GST_VIDEO_BUFFER_FLAG_TFF;
    const AutoCase cases[] = {
        {"progressive", 0, "auto", FrameKind::progressive},
        {"interleaved", 0, "auto", FrameKind::interlaced},
        {"interleaved", tff, "auto", FrameKind::interlaced},
        {"mixed", 0, "auto", FrameKind::progressive},
        {"mixed", interlaced, "auto", FrameKind::interlaced},
        {"mixed", tff, "auto", FrameKind::interlaced},
        {"interleaved", 0, "progressive", FrameKind::progressive},
        {"mixed", tff, "progressive", FrameKind::progressive},
        {"progressive", 0, "tff", FrameKind::interlaced},
        {"mixed", 0, "bff", FrameKind::interlaced},
    };
    const std::vector<Picture> in = pictures(1, 30);
    const auto as_progressive = engine_output(in, auto_method(FrameKind::progressive));
    const auto as_interlaced = engine_output(in, auto_method(FrameKind::interlaced));
    // If both kinds gave the same output, the comparisons below would pass whichever one auto had
    // chosen.
    ASSERT_FALSE(as_progressive[0] == as_interlaced[0]);
    for (const AutoCase& c : cases) {
        SCOPED_TRACE(std::string(c.interlace_mode) + ", flags " + std::to_string(c.flags) +
                     ", interlace=" + c.interlace);
        Element element;
        element.set("interlace", c.interlace);
        // Downstream fixes only the format, so the interlace mode under test can pass through to
        // the output caps.
        element.set_caps(
            caps_of(GST_VIDEO_FORMAT_I420, std::string(",interlace-mode=") + c.interlace_mode),
            "video/x-raw,format=YUY2");
        const Planes422 out =
            element.convert(GST_VIDEO_FORMAT_I420, GST_VIDEO_FORMAT_YUY2, in[0], c.flags);
        EXPECT_TRUE(out == (c.kind == FrameKind::progressive ? as_progressive : as_interlaced)[0]);
    }
}

// One still picture twice with i_2s_f_adapt: the second as the engine
// converts it after the first (history kept: nothing moved) or on its own
// (history cleared: everything moved), by what comes between: nothing, the
// next frame's timestamp, a frame missing in the timestamps, a flush, a
// buffer marked discontinuous, new caps, a switch onto the method.
TEST(QuarvConvertHistory, KeptAcrossBuffersClearedWhereTheyDoNotFollow) {
    // Two copies of one picture, so that with its history kept the method finds no motion at all
    // in the second.
    const std::vector<Picture> in(2, random_picture(kWidth, kHeight, 40));
    const uint32_t method = uint32_t(MethodIndex::i_2s_f_adapt);
    // Index 1 is the second frame, converted after the first by the same Converter; fresh below is
    // the same picture given to a new one.
    const Planes422 after_a = engine_output(in, method)[1];
    const Planes422 fresh = engine_output({in[1]}, method)[0];
    // The two outputs must differ, or the test couldn't tell a kept history from a cleared one.
    ASSERT_FALSE(after_a == fresh);
    const GstVideoFormat i420 = GST_VIDEO_FORMAT_I420, yuy2 = GST_VIDEO_FORMAT_YUY2;
    struct Case {
        const char* between;
        bool kept;
    };
    const Case cases[] = {{"nothing", true},
                          {"the next timestamp", true},
                          {"a gap in the timestamps", false},
                          {"a flush", false},
                          {"a discontinuity", false},
                          {"new caps", false},
                          {"a switch onto the method", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.between);
        const std::string between = c.between;
        Element element;
        // For the switch case the first frame goes through a different method, and the property
        // changes only before the second frame.
        element.set("method",
                    between == "a switch onto the method" ? "i_2s_f_adapt_alt" : "i_2s_f_adapt");
        // The output caps leave the frame rate open. With caps_of they would pin it to 25/1, and
        // the new caps at 50/1 further down could not be negotiated.
        element.set_caps(caps_of(i420), "video/x-raw,format=YUY2");
        // 40 ms frames; the second one at 40 ms, or at 80 ms (one dropped).
        const bool timed = between == "the next timestamp" || between == "a gap in the timestamps";
        // The first frame covers 0 to 40 ms, so a second one at 40 ms follows directly, while one
        // at 80 ms leaves a frame's length uncovered. The untimed cases have no timestamps, so
        // what comes between is the only thing that can clear their history.
        element.set_times(timed ? 0 : GST_CLOCK_TIME_NONE, 40 * GST_MSECOND);
        element.convert(i420, yuy2, in[0]);
        element.set_times(between == "the next timestamp"        ? 40 * GST_MSECOND
                          : between == "a gap in the timestamps" ? 80 * GST_MSECOND
                                                                 : GST_CLOCK_TIME_NONE,
                          40 * GST_MSECOND);
        guint flags = 0;
        if (between == "a flush") element.flush();
        if (between == "a discontinuity") flags = GST_BUFFER_FLAG_DISCONT;
        // Size and format stay the same and only the frame rate is new, so this shows that the
        // history goes with any new caps, not just with a change of size.
        if (between == "new caps") element.send_caps(caps_of(i420, ",framerate=50/1"));
        if (between == "a switch onto the method") element.set("method", "i_2s_f_adapt");
        EXPECT_TRUE(element.convert(i420, yuy2, in[1], flags) == (c.kept ? after_a : fresh));
    }
}

// Each frame takes the properties as they were when it arrived.
TEST(QuarvConvertProperties, ChangedBetweenBuffers) {
    // The first picture is for the plain method, the other two for the field-adaptive one: one to
    // start its history and one to use it.
    const std::vector<Picture> in = pictures(3, 50);
    const GstVideoFormat i420 = GST_VIDEO_FORMAT_I420, yuy2 = GST_VIDEO_FORMAT_YUY2;
    Element element;
    element.set("method", "p_1sample");
    element.set_caps(caps_of(i420), caps_of(yuy2));
    EXPECT_TRUE(element.convert(i420, yuy2, in[0]) ==
                engine_output({in[0]}, uint32_t(MethodIndex::p_1sample))[0]);

    // Onto the field-adaptive method with other thresholds and a display
    // mode: the frame after it keeps its history and the new settings.
    element.set("method", "i_2s_f_adapt");
    element.set("field-threshold", "8");
    element.set("frame-threshold", "3");
    element.set("display-mode", "both");
    // The same settings as the three properties set above, handed to the engine directly.
    const KernelParams params = {8, 3, kDisplayBoth};
    // The engine's sequence starts at in[1], because switching onto the method starts a new
    // history: in[0], converted by another method, must leave no trace in the result.
    const auto expected =
        engine_output({in[1], in[2]}, uint32_t(MethodIndex::i_2s_f_adapt), params);
    // Shows that the settings change the second frame's output; otherwise an element that ignored
    // the properties would pass as well.
    ASSERT_FALSE(expected[1] ==
                 engine_output({in[1], in[2]}, uint32_t(MethodIndex::i_2s_f_adapt))[1]);
    EXPECT_TRUE(element.convert(i420, yuy2, in[1]) == expected[0]);
    // Matches only if the history from in[1] was kept and the changed settings still apply.
    EXPECT_TRUE(element.convert(i420, yuy2, in[2]) == expected[1]);
}

// A buffer shorter than its caps say is an error, never a read past it.
TEST(QuarvConvertBuffers, ShortBufferIsAnError) {
    Element element;
    element.set_caps(caps_of(GST_VIDEO_FORMAT_NV12), caps_of(GST_VIDEO_FORMAT_YUY2));
    // NV12 at 70x12 takes 1296 bytes with its 72-byte rows, 864 of luma and 432 of chroma. This
    // buffer has 840, too few even for the luma plane. Its bytes are left unset, since no output
    // is expected from them.
    EXPECT_EQ(element.push_raw(gst_buffer_new_allocate(nullptr, kWidth * kHeight, nullptr)),
              GST_FLOW_ERROR);
    EXPECT_TRUE(element.pull(GST_VIDEO_FORMAT_YUY2).y.empty());
    // The failure also has to be posted on the bus, so that an application hears of it and not
    // just the element upstream.
    EXPECT_NE(element.error(), "");
}

}  // namespace
}  // namespace quarv::gst_test
