// vlview --series on a folder holding segmentations and structure sets: a
// line of their own for each, after the stacks' lines, which stay as they were.

#include "OverlayFixture.h"
#include "StudyFixture.h"
#include "TempDir.h"
#include "VLSeriesCommand.h"
#include "VlviewProcess.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

// Shared by the CT slices and the segmentation's reference, so the SEG line can be checked against
// the very series the stack line describes.
const std::string ctUID = "1.2.826.0.1.3680043.2.1125.1.1";

// std::getline drops the newline and gives no empty entry for a final one, so "a\nb\n" comes back
// as two lines and the size equals the number of lines printed.
std::vector<std::string> linesOf(const std::string &text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

} // namespace

TEST(OverlaySeries, DescribesASegmentationOrStructureSetAsOneJsonLine)
{
    VLOverlayObject overlay;
    overlay.modality = "SEG";
    overlay.studyUID = "1.2.3";
    overlay.seriesUID = "1.2.3.9";
    overlay.seriesNumber = 300;
    overlay.description = "Organs";
    overlay.patientName = "DOE^JANE";
    overlay.studyDate = "20240102";
    overlay.referencedSeriesUID = "1.2.3.4";
    overlay.segments = 5;
    EXPECT_EQ(VLSeriesCommand::describe(overlay),
              "{\"study\":\"1.2.3\",\"series\":\"1.2.3.9\",\"stack\":0,\"seriesNumber\":300,\"modality\":\"SEG\","
              "\"description\":\"Organs\",\"patientName\":\"DOE^JANE\",\"studyDate\":\"20240102\",\"files\":1,"
              "\"references\":\"1.2.3.4\",\"segments\":5,\"depth\":0}");
    // The same object is changed in place, so the segment count of 5 carries over. An empty
    // referenced UID and an unset series number must both be written as null, not as "" or 0.
    overlay.modality = "RTSTRUCT";
    overlay.referencedSeriesUID.clear();
    overlay.seriesNumber.reset();
    const std::string line = VLSeriesCommand::describe(overlay);
    EXPECT_NE(line.find("\"seriesNumber\":null,\"modality\":\"RTSTRUCT\","), std::string::npos) << line;
    EXPECT_NE(line.find("\"references\":null,\"segments\":5,\"depth\":0}"), std::string::npos) << line;
}

TEST(OverlaySeries, ListsThemAfterTheStacksOfAFolder)
{
    TempDir dir;
    for (const StudySlice &slice : axialSeries("CT", ctUID, 3, 2.0))
        slice.save(dir.path());
    // Taken while the folder holds only the CT slices; it is the baseline for the stack's line
    // once the overlays are added.
    const VlviewRun before = runVlview({"--series", q(dir.path())});
    ASSERT_EQ(before.status, 0) << before.err;
    SegFixture seg;
    seg.referencedSeriesUID = ctUID;
    seg.segments = {{1, "Liver", std::nullopt}, {2, "Spleen", std::nullopt}};
    // One frame for two declared segments: the 2 expected below therefore counts the segments, not
    // the frames.
    seg.frames = {{1, std::array<double, 3>{0, 0, 0}, {}, {}}};
    seg.save(dir / "seg.dcm");
    RtStructFixture rt;
    rt.referencedSeriesUID.clear();
    rt.rois = {{1, "Body", std::nullopt, {}}};
    rt.save(dir / "rt.dcm");

    const VlviewRun run = runVlview({"--series", q(dir.path())});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> lines = linesOf(run.out);
    // An assertion, because the checks below index lines[0] to lines[2] and must not run on a
    // shorter list.
    ASSERT_EQ(lines.size(), 3u) << run.out;
    // linesOf stripped the newline, so it is put back. Equality with the whole earlier output also
    // shows that the first run printed this one line and nothing else.
    EXPECT_EQ(lines[0] + "\n", before.out);
    // The structure set comes first although it was saved last, so the lines do not follow the
    // order of writing.
    EXPECT_NE(lines[1].find("\"modality\":\"RTSTRUCT\""), std::string::npos) << lines[1];
    EXPECT_NE(lines[1].find("\"references\":null,\"segments\":1,\"depth\":0}"), std::string::npos) << lines[1];
    EXPECT_NE(lines[2].find("\"modality\":\"SEG\""), std::string::npos) << lines[2];
    EXPECT_NE(lines[2].find("\"references\":\"" + ctUID + "\",\"segments\":2,\"depth\":0}"), std::string::npos)
        << lines[2];
}
