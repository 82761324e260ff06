// ConverterFilter under stress in a graph of Wine's filter graph manager
// (test source -> converter -> test sink), its HistoryBuffer against an
// inaccessible page so that any write past its end faults:
// - thousands of frames while other threads change the settings through
//   IConversionSettings and ask the output pin about random types: every
//   frame is the engine's conversion with, for each settings field, one of
//   the values in force while it was converted;
// - a hundred type changes carried by samples: each frame converted with
//   its own geometry, or skipped and counted when it does not fit;
// - stop, pause, run, flush and reconnection in random order while a thread
//   streams: no deadlock, and the history starts from zeros on every start.
// Every loop is bounded by a count; a watchdog ends a hung test.
#include <windows.h>
#include <control.h>
#include <uuids.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include "dshow/media_type.h"
#include "engine/method_table.h"
#include "stress_support.h"

namespace quarv::test {
namespace {

using namespace std::chrono_literals;

// --- settings and queries while frames stream ----------------------------

enum Field : uint32_t { kMethod, kFieldThreshold, kFrameThreshold, kDisplayMode, kFields };
constexpr uint32_t kTop[kFields] = {uint32_t(kMethodCount - 1), 255, 255, 3};

HRESULT set_field(IConversionSettings* s, uint32_t field, uint32_t value) {
    switch (field) {
        case kMethod:
            return s->SetMethod(value);
        case kFieldThreshold:
            return s->SetFieldThreshold(value);
        case kFrameThreshold:
            return s->SetFrameThreshold(value);
        default:
            return s->SetDisplayMode(value);
    }
}
HRESULT get_field(IConversionSettings* s, uint32_t field, uint32_t* value) {
    switch (field) {
        case kMethod:
            return s->GetMethod(value);
        case kFieldThreshold:
            return s->GetFieldThreshold(value);
        case kFrameThreshold:
            return s->GetFrameThreshold(value);
        default:
            return s->GetDisplayMode(value);
    }
}

// One accepted change. The changer publishes it in `logged` before the call
// and in `applied` after it, so a frame converted between two reads of the
// counters can only have seen the value in force at the first read or a
// value logged before the second.
struct Change {
    uint32_t field;
    uint32_t value;
};

class StressSettings : public StressGraph {};

TEST_F(StressSettings, EveryFrameIsTheEnginesConversionWithValuesInForce) {
    Watchdog watchdog("settings stress", 90s);
    const int32_t w = 64, h = 48;
    const int kFrames = 10000;
    Build(VideoType{false, false, w, h});
    const uint32_t initial[kFields] = {0, 32, 32, 0};
    for (uint32_t f = 0; f < kFields; ++f) ASSERT_EQ(set_field(settings(), f, initial[f]), S_OK);
    ASSERT_TRUE(SUCCEEDED(Run()));
    ASSERT_EQ(State(), State_Running);

    std::vector<Change> log(std::size_t(kFrames) * 2);
    std::atomic<std::size_t> logged{0}, applied{0};
    std::atomic<int> frames_started{0};
    // The frame starts the changer has taken up, and whether it still runs:
    // the frames wait for it (below).
    std::atomic<int> starts_taken{0};
    std::atomic<bool> changer_running{true};
    std::atomic<bool> done{false};
    std::atomic<long> setter_faults{0}, refusals{0}, getter_faults{0};

    // Changes one field at random per frame started, sometimes with a value
    // out of range that must be refused and change nothing.
    std::thread changer([&] {
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        std::mt19937 random(7);
        uint32_t current[kFields];
        std::memcpy(current, initial, sizeof current);
        int seen = 0;
        for (long spins = 0; !done && spins < 200000000L; ++spins) {
            const int started = frames_started.load();
            if (started == seen) {
                std::this_thread::yield();
                continue;
            }
            seen = started;
            const uint32_t field = random() % kFields;
            for (uint32_t k = random() % 4; k > 0; --k) std::this_thread::yield();
            if (random() % 5 == 0) {
                const uint32_t bad =
                    random() % 2 ? kTop[field] + 1 + random() % 1000 : 0x80000000u | random();
                if (set_field(settings(), field, bad) != E_INVALIDARG) ++setter_faults;
                ++refusals;
            } else {
                const std::size_t n = logged.load();
                if (n == log.size()) break;
                const uint32_t value = random() % (kTop[field] + 1);
                log[n] = Change{field, value};
                logged.store(n + 1);
                if (set_field(settings(), field, value) != S_OK) ++setter_faults;
                applied.store(n + 1);
                current[field] = value;
            }
            uint32_t got = ~0u;
            if (get_field(settings(), field, &got) != S_OK || got != current[field])
                ++getter_faults;
            starts_taken.store(started);
        }
        changer_running = false;
        CoUninitialize();
    });

    // Downstream asking about types, acceptable and not, from its own thread;
    // none of them may change the geometry the frames are converted with.
    IPin* output = filter()->output_pin();
    struct Query {
        VideoType type;
        HRESULT expected;
        bool truncate_format;
    };
    const std::vector<Query> queries = {
        {VideoType{false, true, w, h}, S_OK, false},
        {VideoType{true, true, w, h}, S_OK, false},
        {VideoType{false, true, 4 * w, h, {}, {0, 0, w, h}}, S_OK, false},
        {VideoType{true, true, 2 * w, -h, {}, {0, 0, w, h}}, S_OK, false},
        {VideoType{false, true, w, 2 * h}, S_FALSE, false},
        {VideoType{false, true, 2 * w, h}, S_FALSE, false},
        {VideoType{false, true, w, h, {}, {8, 0, w + 8, h}}, S_FALSE, false},
        {VideoType{false, true, w, h}, S_FALSE, true},
    };
    std::vector<AM_MEDIA_TYPE> query_types;
    for (const Query& q : queries) {
        query_types.push_back(make_video_type(q.type));
        if (q.truncate_format) query_types.back().cbFormat = 87;
    }
    std::atomic<long> queries_asked{0}, query_faults{0};
    std::thread asker([&] {
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        std::mt19937 random(11);
        for (long i = 0; !done && i < 50000000L; ++i) {
            const std::size_t k = random() % queries.size();
            if (output->QueryAccept(&query_types[k]) != queries[k].expected) ++query_faults;
            ++queries_asked;
        }
        CoUninitialize();
    });

    std::vector<std::vector<uint8_t>> pool;
    for (uint32_t i = 0; i < 61; ++i) pool.push_back(random_yv12(w, h, 1000 + i));
    EngineModel model;
    model.reset(geometry_of(w, w, h, w));
    uint32_t in_force[kFields];
    std::memcpy(in_force, initial, sizeof in_force);
    std::size_t folded = 0;  // log entries folded into in_force
    std::mt19937 random(3);
    int failures = 0, delivered = 0, mixed_frames = 0, method_counts[kMethodCount] = {};
    long combinations_tried = 0;

    for (int i = 0; i < kFrames && failures < 5; ++i) {
        // Each frame start is taken up by the changer before the next frame
        // starts, so that its change lands while this frame converts (or
        // before the next) however the scheduler shares the processors: on
        // two of them, beside the asker's spinning thread, the changer
        // otherwise got as few as a hundred turns in the whole run, and some
        // methods were never in force for a frame.
        while (i > 0 && changer_running.load() && starts_taken.load() < i)
            std::this_thread::yield();
        const std::size_t before = applied.load();
        const std::vector<uint8_t>& frame = pool[random() % pool.size()];
        frames_started.fetch_add(1);
        const HRESULT pushed = source_->Push(frame);
        const std::size_t after = logged.load();
        std::vector<ReceivedFrame> got = sink_->frames();
        sink_->clear_frames();
        if (pushed != S_OK || got.size() != 1) {
            ADD_FAILURE() << "frame " << i << ": Push " << std::hex << pushed << std::dec << ", "
                          << got.size() << " delivered";
            ++failures;
            continue;
        }
        ++delivered;
        for (; folded < before; ++folded) in_force[log[folded].field] = log[folded].value;
        std::set<uint32_t> values[kFields];
        for (uint32_t f = 0; f < kFields; ++f) values[f].insert(in_force[f]);
        for (std::size_t k = before; k < after; ++k) values[log[k].field].insert(log[k].value);
        bool several = false;
        for (uint32_t f = 0; f < kFields; ++f) several |= values[f].size() > 1;
        mixed_frames += several;

        bool matched = false;
        for (uint32_t m : values[kMethod]) {
            for (uint32_t ft : values[kFieldThreshold])
                for (uint32_t fr : values[kFrameThreshold])
                    for (uint32_t dm : values[kDisplayMode]) {
                        if (matched) break;
                        ++combinations_tried;
                        EngineModel::Result r = model.convert(
                            frame, m, KernelParams{int32_t(ft), int32_t(fr), int32_t(dm)});
                        if (got[0].bytes == r.out) {
                            model.accept(std::move(r));
                            matched = true;
                            ++method_counts[m];
                        }
                    }
        }
        if (!matched) {
            std::ostringstream candidates;
            for (uint32_t f = 0; f < kFields; ++f) {
                candidates << " field " << f << ":";
                for (uint32_t v : values[f]) candidates << ' ' << v;
            }
            ADD_FAILURE() << "frame " << i << " is no conversion with the values in force;"
                          << candidates.str();
            ++failures;
            // Go on from what the filter holds now.
            model.reset(model.geometry());
        }
    }
    done = true;
    changer.join();
    asker.join();
    for (AM_MEDIA_TYPE& t : query_types) dshow::FreeMediaType(t);

    EXPECT_EQ(failures, 0);
    EXPECT_EQ(delivered, kFrames);
    EXPECT_EQ(filter()->skipped_frames(), 0u);
    EXPECT_EQ(setter_faults.load(), 0);
    EXPECT_EQ(getter_faults.load(), 0);
    EXPECT_EQ(query_faults.load(), 0);
    const FrameGeometry g = filter()->geometry();
    EXPECT_EQ(g.in_width, w);
    EXPECT_EQ(g.out_width, w);
    EXPECT_EQ(g.out_height, h);
    std::ostringstream methods;
    for (int m = 0; m < kMethodCount; ++m) methods << ' ' << method_counts[m];
    std::printf(
        "settings stress: %d frames of %dx%d delivered, %zu changes applied, %ld refused,"
        " %d frames converted while a field changed, %ld combinations tried, %ld"
        " queries; frames per method:%s\n",
        delivered, w, h, logged.load(), refusals.load(), mixed_frames, combinations_tried,
        queries_asked.load(), methods.str().c_str());
    for (int m = 0; m < kMethodCount; ++m)
        EXPECT_GT(method_counts[m], 0) << "method " << m << " never ran";
}

// --- type changes carried by samples -------------------------------------

class StressTypeChanges : public StressGraph {};

TEST_F(StressTypeChanges, EachFrameHasItsOwnGeometryOrIsSkipped) {
    Watchdog watchdog("type change stress", 90s);
    const int32_t w = 64, h = 48;
    // Input samples with room for a 128-pixel row, output samples for a
    // 256-pixel one: an input claiming a 160- or 256-pixel row, or an output
    // asking for a 320-pixel row, does not fit them.
    const int32_t in_room = 128, out_room = 256;
    const long in_buffer = long(input_frame_bytes(in_room, h));
    VideoType connected{false, true, out_room, h, {}, {0, 0, w, h}};
    Build(VideoType{false, false, w, h}, &connected, in_buffer);
    ASSERT_EQ(settings()->SetMethod(15), S_OK);
    ASSERT_EQ(settings()->SetDisplayMode(1), S_OK);
    const KernelParams params = {32, 32, 1};
    ASSERT_TRUE(SUCCEEDED(Run()));

    const int32_t in_strides[] = {64, 64, 66, 72, 96, 128, 160, 256};
    const int32_t out_strides[] = {64, 64, 96, 128, 136, 192, 256, 320};
    std::mt19937 random(5);
    int32_t in_width = w, out_width = out_room;
    int32_t pending_out = 0;  // an output type waiting in the sink's allocator
    bool pending_bad = false;
    // Types the filter's pair check accepts (heights and picture widths being
    // equal by construction): the output row holds the whole input row.
    const auto pair_converts = [](int32_t in, int32_t out) { return out >= 2 * (in >> 1); };
    ALLOCATOR_PROPERTIES granted = {};
    ASSERT_EQ(sink_->allocator()->GetProperties(&granted), S_OK);
    const long out_size = granted.cbBuffer;
    ASSERT_GE(out_size, 2 * out_room * h);
    EngineModel model;
    model.reset(geometry_of(in_width, out_width, h, w));
    int changes = 0, refused = 0, delivered = 0, failures = 0, frames = 0;
    uint64_t expected_skips = 0;
    std::map<std::string, int> skip_reasons;

    // A hundred accepted changes, whatever the refused ones in between.
    for (int event = 0; event < 1000 && changes < 100 && failures < 5; ++event) {
        // What this event's first sample carries: a new input type, a new
        // output type attached by downstream, both, or types of a picture
        // the connection does not have.
        const uint32_t kind = random() % 8;
        const bool new_input = kind < 4 || kind == 6, new_output = kind >= 3 && kind < 6;
        const bool bad_input = kind == 7, bad_output = kind == 6 && random() % 2;
        int32_t next_in = in_width;
        AM_MEDIA_TYPE in_type = {};
        bool has_in = false;
        if (new_input || bad_input) {
            next_in = in_strides[random() % std::size(in_strides)];
            VideoType t{random() % 2 == 0, false, next_in, h};
            if (next_in != w || random() % 2) t.source = RECT{0, 0, w, h};
            if (bad_input) t.height = h / 2;  // no output of this height is connected
            in_type = make_video_type(t);
            has_in = true;
        }
        if (new_output || bad_output) {
            // Taken by the next output sample the filter asks for, which may
            // be a later frame's when this one is refused at the input pin.
            pending_out = out_strides[random() % std::size(out_strides)];
            VideoType t{random() % 2 == 0, true, pending_out, random() % 2 ? h : -h};
            if (pending_out != w || random() % 2) t.target = RECT{0, 0, w, h};
            if (bad_output) t.target = RECT{0, 0, w / 2, h};  // another picture width
            pending_bad = bad_output;
            AttachToNextOutputSample(t);
        }
        for (int k = 0; k < 3 && failures < 5; ++k, ++frames) {
            const bool carries = k == 0 && has_in;
            const std::vector<uint8_t> frame =
                random_yv12(carries ? next_in : in_width, h, uint32_t(event * 8 + k));
            const long length = long(frame.size()) < in_buffer ? long(frame.size()) : in_buffer;
            const HRESULT hr = source_->Push(frame, carries ? &in_type : nullptr, length);
            std::vector<ReceivedFrame> got = sink_->frames();
            sink_->clear_frames();
            // The pair checks: the input's type against the output's in force,
            // then an attached output type against the input's.
            bool refused_here = false;
            if (carries) {
                if (bad_input || !pair_converts(next_in, out_width)) {
                    refused_here = true;
                } else {
                    in_width = next_in;
                    ++changes;
                }
            }
            if (!refused_here && pending_out) {
                if (pending_bad || !pair_converts(in_width, pending_out)) {
                    refused_here = true;
                } else {
                    out_width = pending_out;
                    ++changes;
                }
                pending_out = 0;
            }
            if (refused_here) {
                if (SUCCEEDED(hr) || !got.empty()) {
                    ADD_FAILURE() << "event " << event << ": refused pair, Push " << std::hex << hr
                                  << std::dec << ", " << got.size() << " delivered";
                    ++failures;
                }
                ++refused;
                continue;
            }
            model.change(geometry_of(in_width, out_width, h, w));
            const StepResult fits = model.check(std::size_t(length), std::size_t(out_size));
            if (fits != StepResult::ok) {
                ++expected_skips;
                ++skip_reasons[describe(fits)];
                if (hr != S_OK || !got.empty()) {
                    ADD_FAILURE() << "event " << event << " frame " << k << " (" << in_width
                                  << " -> " << out_width << ", " << describe(fits) << "): Push "
                                  << std::hex << hr << std::dec << ", " << got.size()
                                  << " delivered";
                    ++failures;
                }
                continue;
            }
            EngineModel::Result r = model.convert(frame, 15, params);
            if (hr != S_OK || got.size() != 1 ||
                !converted_rows_equal(got[0], r.out, model.geometry())) {
                ADD_FAILURE() << "event " << event << " frame " << k << " (" << in_width << " -> "
                              << out_width << "): Push " << std::hex << hr << std::dec << ", "
                              << got.size() << " delivered"
                              << (got.size() == 1 ? ", not the engine's conversion" : "");
                ++failures;
                model.reset(model.geometry());
                continue;
            }
            model.accept(std::move(r));
            ++delivered;
        }
        if (has_in) dshow::FreeMediaType(in_type);
    }
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(filter()->skipped_frames(), expected_skips);
    EXPECT_GE(GuardedHistoryPages::allocated(), 2) << "the history grew behind a guard page";
    std::ostringstream reasons;
    for (const auto& [reason, count] : skip_reasons) reasons << "; " << count << " " << reason;
    std::printf(
        "type change stress: %d accepted type changes, %d refused pairs, %d frames, %d"
        " delivered as the engine's conversion, %llu skipped%s\n",
        changes, refused, frames, delivered, (unsigned long long)expected_skips,
        reasons.str().c_str());
    EXPECT_GT(delivered, 0);
    EXPECT_GT(expected_skips, 0u);
    EXPECT_GE(changes, 100);
}

// --- state changes while a thread streams --------------------------------

class StressStateChanges : public StressGraph {};

TEST_F(StressStateChanges, NoDeadlockAndHistoryFromZerosOnEveryStart) {
    Watchdog watchdog("state change stress", 90s);
    const int32_t w = 32, h = 16;
    // Two output rows to reconnect between, both showing the 32 pixels.
    const VideoType outputs[2] = {VideoType{false, true, w, h},
                                  VideoType{true, true, 48, h, {}, {0, 0, w, h}}};
    Build(VideoType{false, false, w, h}, &outputs[0], long(input_frame_bytes(w, h)));
    // Method 14 marking moving pairs: the same frame after itself shows no
    // motion, after a cleared history it moves everywhere.
    ASSERT_EQ(settings()->SetMethod(14), S_OK);
    ASSERT_EQ(settings()->SetDisplayMode(2), S_OK);
    const KernelParams params = {32, 32, 2};
    const std::vector<uint8_t> frame = random_yv12(w, h, 77);
    std::vector<uint8_t> fresh[2], carried[2];
    for (int o = 0; o < 2; ++o) {
        EngineModel model;
        model.reset(geometry_of(w, outputs[o].width, h, w));
        EngineModel::Result first = model.convert(frame, 14, params);
        fresh[o] = first.out;
        model.accept(std::move(first));
        carried[o] = model.convert(frame, 14, params).out;
    }
    ASSERT_NE(fresh[0], carried[0]) << "the frames must show whether the history was cleared";

    std::atomic<bool> done{false};
    std::atomic<long> pushed{0}, accepted{0};
    std::thread streamer([&] {
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        for (long i = 0; !done && i < 2000000L; ++i) {
            ++pushed;
            if (source_->Push(frame) == S_OK)
                ++accepted;
            else
                std::this_thread::yield();  // stopped or flushing
        }
        CoUninitialize();
    });

    enum Op { kRun, kPause, kStop, kFlush, kReconnect, kOps };
    const char* names[kOps] = {"run", "pause", "stop", "flush", "reconnect"};
    int counts[kOps] = {};
    std::mt19937 random(9);
    // Frames received so far at each start from stopped: the next one must
    // be converted with a zeroed history.
    std::vector<std::size_t> starts;
    OAFilterState state = State_Stopped;
    ASSERT_TRUE(SUCCEEDED(Run()));
    starts.push_back(0);
    state = State_Running;
    int output = 0, failures = 0;
    for (int step = 0; step < 300 && failures == 0; ++step) {
        const Op op = Op(random() % kOps);
        ++counts[op];
        HRESULT hr = S_OK;
        const std::size_t received = sink_->frames().size();
        switch (op) {
            case kRun:
            case kPause:
                if (state == State_Stopped) starts.push_back(received);
                hr = op == kRun ? Run() : Pause();
                state = op == kRun ? State_Running : State_Paused;
                break;
            case kStop:
                hr = Stop();
                state = State_Stopped;
                break;
            case kFlush: {
                IPin* in = filter()->input_pin();
                hr = in->BeginFlush();
                if (SUCCEEDED(hr)) hr = in->EndFlush();
                break;
            }
            case kReconnect:
                output = 1 - output;
                hr = Reconnect(outputs[output]);
                state = State_Stopped;
                break;
            default:
                break;
        }
        if (FAILED(hr)) {
            ADD_FAILURE() << "step " << step << ": " << names[op] << " answered " << std::hex << hr;
            ++failures;
        }
        // While active, let at least one more frame through before the next
        // change (bounded: a stream that stands still is a failure).
        if (state != State_Stopped) {
            int waited = 0;
            while (sink_->frames().size() <= received && waited < 20000) {
                Sleep(1);
                ++waited;
            }
            if (sink_->frames().size() <= received) {
                ADD_FAILURE() << "step " << step << ": no frame after " << names[op];
                ++failures;
            }
        }
    }
    done = true;
    streamer.join();
    Stop();

    const std::vector<ReceivedFrame> got = sink_->frames();
    std::set<std::size_t> first_after_start(starts.begin(), starts.end());
    int wrong = 0, zero_history_seen = 0;
    for (std::size_t i = 0; i < got.size() && wrong < 5; ++i) {
        const int o = got[i].data_length == long(2 * outputs[1].width * h) ? 1 : 0;
        const FrameGeometry g = geometry_of(w, outputs[o].width, h, w);
        const bool first = first_after_start.count(i) > 0;
        if (!converted_rows_equal(got[i], first ? fresh[o] : carried[o], g)) {
            ADD_FAILURE() << "frame " << i << (first ? " (first after a start)" : "")
                          << ": not the engine's conversion";
            ++wrong;
        }
        zero_history_seen += first;
    }
    const uint8_t* history = filter()->history();
    ASSERT_NE(history, nullptr);
    for (int32_t i = 0; i < w * h; ++i) ASSERT_EQ(history[i], 0) << "area cleared at stop";
    EXPECT_EQ(filter()->skipped_frames(), 0u);
    std::ostringstream ops;
    for (int k = 0; k < kOps; ++k) ops << ' ' << names[k] << ' ' << counts[k];
    std::printf(
        "state change stress: %zu starts, %d checked with a zeroed history; %ld pushed,"
        " %ld accepted, %zu delivered; operations:%s\n",
        starts.size(), zero_history_seen, pushed.load(), accepted.load(), got.size(),
        ops.str().c_str());
}

}  // namespace
}  // namespace quarv::test
