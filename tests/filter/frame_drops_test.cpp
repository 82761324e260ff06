// FrameDrops: which delivered frames are marked as a discontinuity and when
// the graph hears that the stream cannot go on, over sequences of frames that
// fit (D, delivered) and frames that do not (x, dropped).
#include <gtest/gtest.h>

#include <string>

#include "filter/frame_drops.h"

namespace quarv {
namespace {

struct Outcome {
    std::string marks;         // per delivered frame: '!' marked, '.' not
    int reports = 0;           // dropped() answers true
    int first_report_at = -1;  // index of the frame that raised it
};

Outcome run(FrameDrops& drops, const std::string& frames) {
    Outcome o;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        if (frames[i] == 'D') {
            o.marks += drops.delivering() ? '!' : '.';
        } else if (drops.dropped()) {
            if (o.reports++ == 0) o.first_report_at = int(i);
        }
    }
    return o;
}

const std::string kRun(FrameDrops::kAbortAfterDrops, 'x');
const std::string kShortRun(FrameDrops::kAbortAfterDrops - 1, 'x');

TEST(FrameDrops, MarksTheFrameAfterDropsAndReportsOnlyALongRunOncePerStream) {
    const int n = int(FrameDrops::kAbortAfterDrops);
    struct Case {
        const char* what;
        std::string frames;
        std::string marks;
        int reports;
        int first_report_at;
    };
    const Case cases[] = {
        {"good frames only", "DDDDD", ".....", 0, -1},
        {"one drop marks the next delivered frame only", "DDxDD", "..!.", 0, -1},
        {"two drops in a row: one mark", "DxxDD", ".!.", 0, -1},
        {"a drop before the first frame", "xDD", "!.", 0, -1},
        {"one short of the run: no report", "D" + kShortRun + "D", ".!", 0, -1},
        {"short runs between good frames never add up", kShortRun + "D" + kShortRun + "D", "!!", 0,
         -1},
        {"the run's last drop reports", "D" + kRun, ".", 1, n},
        {"once per stream, however long", kRun + kRun + "D" + kRun + "D", "!!", 1, n - 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FrameDrops drops;
        drops.start_stream();
        const Outcome o = run(drops, c.frames);
        EXPECT_EQ(o.marks, c.marks);
        EXPECT_EQ(o.reports, c.reports);
        EXPECT_EQ(o.first_report_at, c.first_report_at);
    }
}

TEST(FrameDrops, ANewStreamStartsAfreshAndTheTotalKeepsCounting) {
    FrameDrops drops;
    drops.start_stream();
    EXPECT_EQ(run(drops, kRun).reports, 1);
    drops.start_stream();
    // Nothing pending from the last stream, and it may report again.
    const Outcome o = run(drops, "D" + kRun);
    EXPECT_EQ(o.marks, ".");
    EXPECT_EQ(o.reports, 1);
    EXPECT_EQ(drops.total(), 2 * FrameDrops::kAbortAfterDrops);
}

}  // namespace
}  // namespace quarv
