/*
 * Checks how VLSeriesGrouping::group divides header records into studies, series and stacks, and
 * in which order they come. The records are made in memory by RecordBuilder, and describe() turns
 * each resulting stack into one line of text, so grouping, stack index and slice order are
 * compared together.
 */
#include "LogCapture.h"
#include "RecordBuilder.h"
#include "VLSeriesGrouping.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

// "SERIES/STACK: file indices" per stack, in browser order.
std::vector<std::string> describe(const std::vector<VLStack> &stacks)
{
    std::vector<std::string> lines;
    for (const VLStack &stack : stacks) {
        std::string line = stack.seriesUID + "/" + std::to_string(stack.index) + ":";
        for (const VLHeaderRecord &slice : stack.slices) {
            line += ' ';
            line += std::to_string(slice.fileIndex);
        }
        lines.push_back(line);
    }
    return lines;
}

struct Case {
    const char *name;
    std::vector<VLHeaderRecord> records;
    std::vector<std::string> stacks;
};

// Serves as an unusable cosine. Ordered comparisons with it are false, so a tolerance check alone
// could go either way depending on how it is written.
const double notANumber = std::numeric_limits<double>::quiet_NaN();

} // namespace

TEST(SeriesGrouping, SplitsStudiesSeriesAndStacks)
{
    // The expected lines also fix the order. The localiser is file 0 yet becomes stack 1, and of
    // the series without a number B precedes C although C's file comes first. In the cosine case
    // 0.00005 lies within 1e-4 and 0.001 does not; 0.9999995 keeps that turned vector at unit
    // length, so the angle alone separates it.
    const std::vector<Case> cases = {
        {"two series with colliding instance numbers, ordered by series number",
         {RecordBuilder(0).series("A", 2).instance(1), RecordBuilder(1).series("B", 1).instance(1),
          RecordBuilder(2).series("A", 2).instance(2), RecordBuilder(3).series("B", 1).instance(2),
          RecordBuilder(4).series("A", 2).instance(3)},
         {"B/0: 1 3", "A/0: 0 2 4"}},
        {"a localiser of another size and orientation in the axial series",
         {RecordBuilder(0).size(8, 8).facing({0, 1, 0, 0, 0, -1}), RecordBuilder(1), RecordBuilder(2),
          RecordBuilder(3)},
         {"1.2.3.1/0: 1 2 3", "1.2.3.1/1: 0"}},
        {"cosines within 1e-4 share a stack, beyond it they do not",
         {RecordBuilder(0), RecordBuilder(1).facing({1, 0.00005, 0, 0, 1, 0}),
          RecordBuilder(2).facing({0.9999995, 0.001, 0, -0.001, 0.9999995, 0})},
         {"1.2.3.1/0: 0 1", "1.2.3.1/1: 2"}},
        {"missing or unusable cosines join the stack of their size",
         {RecordBuilder(0), RecordBuilder(1).noOrientation(), RecordBuilder(2).facing({notANumber, 0, 0, 0, 1, 0}),
          RecordBuilder(3).facing({0, 0, 0, 0, 0, 0})},
         {"1.2.3.1/0: 0 1 2 3"}},
        {"a repeated SOP Instance UID is used once",
         {RecordBuilder(0).sop("9.9"), RecordBuilder(1).sop("9.9"), RecordBuilder(2)},
         {"1.2.3.1/0: 0 2"}},
        {"series without a number come last",
         {RecordBuilder(0).series("C"), RecordBuilder(1).series("D", 5), RecordBuilder(2).series("B")},
         {"D/0: 1", "B/0: 2", "C/0: 0"}},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(describe(VLSeriesGrouping::group(test.records)), test.stacks);
    }
}

TEST(SeriesGrouping, StudiesComeInDateOrderAndDuplicatesAreLogged)
{
    // The later study has the smaller UID, 1.1 against 1.9, and the first file, so the expected
    // order can come from the dates alone.
    const VLHeaderRecord later = RecordBuilder(0).sop("7.7").study("1.1", "20240301").series("L");
    const VLHeaderRecord earlier = RecordBuilder(1).study("1.9", "20230101").series("E");
    // The copy stays in the default study and series, which shows that a repeated SOP UID is found
    // across studies; otherwise a third stack would appear.
    VLHeaderRecord copy = RecordBuilder(2).sop("7.7");
    LogCapture log;
    EXPECT_EQ(describe(VLSeriesGrouping::group({later, earlier, copy})),
              (std::vector<std::string>{"E/0: 1", "L/0: 0"}));
    EXPECT_EQ(log.count("file2 repeats SOP Instance UID 7.7 of file0; the file is used once."), 1u);
}
