// Files and folders chosen together (a file manager's selection, a drop, the
// command line) open as one study through the volume source.

#include "StudyFixture.h"
#include "TempDir.h"
#include "VLVolumeSource.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

constexpr const char *seriesA = "1.2.826.0.1.3680043.2.1125.7.1";
constexpr const char *seriesB = "1.2.826.0.1.3680043.2.1125.7.2";

// The first path fills the single-path field and the full list goes beside it. The list must not
// be empty, since front() needs an element.
VLSourceRequest severalPaths(const std::vector<std::filesystem::path> &paths)
{
    VLSourceRequest request{paths.front(), std::nullopt, std::nullopt};
    request.paths = paths;
    return request;
}

// GoogleTest makes a new fixture object for each test, so SetUp() writes the files again every
// time and no test sees what another left behind.
class SeveralPaths : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::filesystem::create_directories(dir / "one");
        std::filesystem::create_directories(dir / "two");
        // Series A: three slices in "one", two more in "two"; series B, of
        // six slices, in "two" too.
        const std::vector<StudySlice> a = axialSeries("A", seriesA, 5, 2.0);
        // The first three slices go to "one" and the last two to "two", so series A is complete
        // only when both folders are read together.
        for (size_t i = 0; i < a.size(); ++i)
            a[i].save(dir / (i < 3 ? "one" : "two"));
        for (const StudySlice &slice : axialSeries("B", seriesB, 6, 2.0))
            slice.save(dir / "two");
        std::ofstream(dir / "notes.txt") << "not a volume";
        // Opening the stream is enough to create the file, which stays at zero bytes.
        std::ofstream(dir / "empty.bin");
    }

    TempDir dir;
};

} // namespace

TEST_F(SeveralPaths, OpenAsOneStudy)
{
    struct Case {
        const char *name;
        std::vector<std::filesystem::path> paths;
        size_t depth;
        const char *series;
    };
    // The depth shows which files took part. "one" holds three slices of A, so adding A5 gives 4,
    // and naming A1 twice beside its folder still gives 3, not 5. With both folders A has five
    // slices and B six, and the larger is opened.
    const std::vector<Case> cases{
        // Chosen files only: series B, the larger, is not among them.
        {"files of two folders", {dir / "one" / "A1", dir / "one" / "A2", dir / "two" / "A4"}, 3, seriesA},
        {"a folder and a file", {dir / "one", dir / "two" / "A5"}, 4, seriesA},
        {"both folders, the preferred stack of all", {dir / "one", dir / "two"}, 6, seriesB},
        {"a file named twice counts once", {dir / "one" / "A1", dir / "one" / "A1", dir / "one"}, 3, seriesA},
        {"other files are passed over", {dir / "notes.txt", dir / "one"}, 3, seriesA},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const VLOpenResult opened = VLVolumeSource::open(severalPaths(c.paths));
        ASSERT_TRUE(opened.ok()) << opened.failure().reason;
        EXPECT_EQ(opened.value().volume->depth(), c.depth);
        // Stops here when there is no stack, because the next line reads through the pointer.
        ASSERT_TRUE(opened.value().stack);
        EXPECT_EQ(opened.value().stack->seriesUID, c.series);
    }
}

TEST_F(SeveralPaths, RefusedWithAReason)
{
    struct Case {
        const char *name;
        std::vector<std::filesystem::path> paths;
        const char *reason;
    };
    // Several paths are refused together with their count, whether they exist or not. A list of
    // one is refused for that path's own reason, without a count.
    const std::vector<Case> cases{
        {"no volume among them", {dir / "notes.txt", dir / "empty.bin"}, "none of the 2 files and folders given"},
        {"all vanished", {dir / "gone1.dcm", dir / "gone2.dcm"}, "none of the 2 files and folders given"},
        {"one path that vanished", {dir / "gone.dcm"}, "does not exist"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const VLOpenResult opened = VLVolumeSource::open(severalPaths(c.paths));
        ASSERT_FALSE(opened.ok());
        // Only part of the reason is looked for, so the rest of the wording may differ between
        // cases.
        EXPECT_NE(opened.failure().reason.find(c.reason), std::string::npos) << opened.failure().reason;
    }
}
