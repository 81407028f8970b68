/*
 * Checks the JSON line that describes a stack and the exit status of a folder scan. The
 * description tests fill a VLStack by hand and compare the text, so they need no files; the tilted
 * case first has a VLGridPlan computed from slice positions and hands it to the stack. Only the
 * last test reads a real folder, once empty and once with a single image.
 */
#include "DicomFixture.h"
#include "TempDir.h"
#include "VLSeriesCommand.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(SeriesCommand, DescribesAStackAsOneJsonLine)
{
    VLStack stack;
    stack.studyUID = "1.2.3";
    stack.seriesUID = "1.2.3.4";
    stack.index = 1;
    stack.slices.resize(3);
    // A reference into the vector, so it is taken after the resize, which could move the elements.
    // The later changes through it reach the stack directly.
    VLHeaderRecord &first = stack.slices[0];
    first.seriesNumber = 5;
    first.modality = "MR";
    // The quotes inside the name must come out escaped, or the line would no longer be valid JSON.
    first.patientName = "DOE^\"JANE\"";
    first.studyDate = "20240102";
    // Rows become the height and columns the width; the unequal numbers would reveal a swap.
    first.rows = 256;
    first.columns = 192;
    stack.order = VLStack::Order::Position;
    stack.spacing = {0.5, 0.7, 2.5};
    // JSON has no NaN, so the unknown third coordinate is expected as null while the other two
    // keep their values.
    stack.origin = {-120.5, 33.25, NAN};
    stack.direction = {1, 0, 0, 0, 0, -1, 0, 1, 0};
    EXPECT_EQ(VLSeriesCommand::describe(stack),
              "{\"study\":\"1.2.3\",\"series\":\"1.2.3.4\",\"stack\":1,\"seriesNumber\":5,\"modality\":\"MR\","
              "\"description\":null,\"patientName\":\"DOE^\\\"JANE\\\"\",\"studyDate\":\"20240102\",\"files\":3,"
              "\"width\":192,\"height\":256,\"depth\":3,\"spacing\":[0.5,0.7,2.5],\"origin\":[-120.5,33.25,null],"
              "\"direction\":[1,0,0,0,0,-1,0,1,0],\"order\":\"position\",\"volumes\":1,\"volumeAxis\":\"none\","
              "\"volumeValues\":[],\"imageType\":null,\"tilt\":0,\"resampled\":false,\"mosaic\":false}");
    first.seriesNumber.reset();
    stack.order = VLStack::Order::Instance;
    const std::string line = VLSeriesCommand::describe(stack);
    EXPECT_NE(line.find("\"seriesNumber\":null,"), std::string::npos) << line;
    EXPECT_NE(line.find("\"order\":\"instance\","), std::string::npos) << line;
}

// depth counts positions; the volumes and what tells them apart follow.
TEST(SeriesCommand, DescribesTheVolumesOfAStack)
{
    VLStack stack;
    // Six slices shared by three volumes leave two positions in each, which is the depth of 2
    // expected below.
    stack.slices.resize(6);
    stack.slices[0].rows = stack.slices[0].columns = 4;
    stack.volumeCount = 3;
    stack.volumeAxis = VLStack::VolumeAxis::Phase;
    stack.volumeValues = {0, 40.5, 81};
    // The value holds single backslashes. JSON doubles each one, and the C++ literal doubles them
    // again, hence the four in the expected text.
    stack.imageType = "ORIGINAL\\PRIMARY\\P";
    const std::string line = VLSeriesCommand::describe(stack);
    EXPECT_NE(line.find("\"depth\":2,"), std::string::npos) << line;
    EXPECT_NE(line.find("\"volumes\":3,\"volumeAxis\":\"phase\",\"volumeValues\":[0,40.5,81],"
                        "\"imageType\":\"ORIGINAL\\\\PRIMARY\\\\P\","),
              std::string::npos)
        << line;
}

// A tilted stack keeps its acquired geometry in the line's own fields; the
// grid the panes, 3D and the exports use follows it, and the mosaic flag ends it.
TEST(SeriesCommand, DescribesTheRegularGridOfATiltedStack)
{
    VLStack stack;
    stack.slices.resize(4);
    stack.slices[0].rows = stack.slices[0].columns = 4;
    VLGridInput input;
    // Each slice 2 mm up and 0.5 mm along the column: a tilt of atan(0.25).
    for (int k = 0; k < 4; ++k)
        input.positions.push_back({0.0, 0.5 * k, 2.0 * k});
    input.row = {1, 0, 0};
    input.column = {0, 1, 0};
    input.columnSpacing = input.rowSpacing = 1.0;
    input.width = input.height = 4;
    VLResult<VLGridPlan> plan = VLGridPlan::make(input);
    ASSERT_TRUE(plan.ok()) << plan.failure().reason;
    // Without a grid that needs resampling, the checks below would have nothing to describe, so
    // the test stops here.
    ASSERT_TRUE(plan.value().needed());
    stack.grid = plan.value();
    stack.mosaic = true;
    const std::string line = VLSeriesCommand::describe(stack);
    const VLGrid &grid = stack.grid->grid();
    // 0.5 mm sideways for every 2 mm up gives about 14.04 degrees.
    EXPECT_NEAR(stack.grid->tiltDegrees(), std::atan(0.25) * 180 / M_PI, 1e-9);
    // The line's own depth stays at the four acquired slices, whatever depth the regular grid has.
    EXPECT_NE(line.find("\"depth\":4,"), std::string::npos) << line;
    EXPECT_NE(line.find(",\"tilt\":"), std::string::npos) << line;
    // The grid's sizes are read from the plan instead of being written out, so this checks that
    // they are reported faithfully and not how the plan chose them.
    EXPECT_NE(line.find(",\"resampled\":true,\"grid\":{\"width\":" + std::to_string(grid.width) +
                        ",\"height\":" + std::to_string(grid.height) + ",\"depth\":" + std::to_string(grid.depth) +
                        ",\"spacing\":["),
              std::string::npos)
        << line;
    EXPECT_NE(line.find("],\"origin\":["), std::string::npos) << line;
    EXPECT_NE(line.find("],\"direction\":[1,0,0,0,"), std::string::npos) << line;
    EXPECT_TRUE(line.ends_with("]},\"mosaic\":true}")) << line;
}

TEST(SeriesCommand, ExitsZeroOnlyWhenAStackWasFound)
{
    TempDir dir;
    // The folder is still empty here, and finding no stack counts as a failure. The same folder
    // gives 0 once an image is in it.
    EXPECT_EQ(VLSeriesCommand::run(dir.path().string()), 1);
    DicomFixture::ramp(2, 2).save(dir / "IM1"); // no extension: found by its DICM magic
    EXPECT_EQ(VLSeriesCommand::run(dir.path().string()), 0);
}
