// The snapshot of side-by-side viewports, run as a user runs it: two series
// of one frame of reference and one of another in a study folder, the slices
// and positions each viewport reports, and the refusals.

#include "CliFixtures.h"
#include "DicomFixture.h"
#include "TempDir.h"

#include <dcmtk/dcmdata/dcdeftag.h>

#include <QImage>

#include <gtest/gtest.h>

#include <charconv>
#include <optional>
#include <string>
#include <vector>

namespace {

// The series UIDs extend this one and each image's UID extends its series', so all of them stay
// distinct within one study.
const std::string study = "1.2.826.0.1.3680043.2.1125.25.1";
const std::string thick = study + ".1"; // 5 axial slices 2 mm apart from z = 0
const std::string thin = study + ".2";  // 10 axial slices 1 mm apart from z = 1
const std::string prior = study + ".3"; // 4 axial slices 3 mm apart from z = 100, another frame of reference

// Slice k lies at z = first + k × spacing, with k counted from 0: slice 5 of the thin series is at
// 1 + 5 × 1 = 6.
struct SeriesShape {
    std::string uid;
    int slices;
    double first;
    double spacing;
    std::string frameOfReference;
};

// Instance numbers and file names count from 1, while the slices vlview reports count from 0:
// slice 3 is in slice4.dcm. The spacing is also written as the slice thickness, so the slices
// touch without gaps.
void writeSeries(const std::filesystem::path &folder, const SeriesShape &shape, int seriesNumber)
{
    std::filesystem::create_directories(folder);
    for (int slice = 0; slice < shape.slices; ++slice) {
        DicomFixture fixture = DicomFixture::ramp(4, 4);
        const std::string number = std::to_string(slice + 1);
        fixture.texts = {
            {DCM_SOPClassUID, "1.2.840.10008.5.1.4.1.1.2"},
            {DCM_StudyInstanceUID, study},
            {DCM_SeriesInstanceUID, shape.uid},
            {DCM_SOPInstanceUID, shape.uid + "." + number},
            {DCM_FrameOfReferenceUID, shape.frameOfReference},
            {DCM_Modality, "CT"},
            {DCM_SeriesNumber, std::to_string(seriesNumber)},
            {DCM_SeriesDescription, "series " + std::to_string(seriesNumber)},
            {DCM_InstanceNumber, number},
            {DCM_ImagePositionPatient, "0\\0\\" + std::to_string(shape.first + slice * shape.spacing)},
            {DCM_ImageOrientationPatient, "1\\0\\0\\0\\1\\0"},
            {DCM_PixelSpacing, "0.5\\0.5"},
            {DCM_SliceThickness, std::to_string(shape.spacing)},
            {DCM_PatientName, "DOE^JANE"},
            {DCM_PatientID, "P1"},
        };
        fixture.save(folder / ("slice" + number + ".dcm"));
    }
}

// The first two series share a frame of reference, so their positions can be compared; the third
// has its own, and its z values mean nothing in the others.
std::filesystem::path writeStudy(const std::filesystem::path &folder)
{
    writeSeries(folder / "thick", {thick, 5, 0.0, 2.0, "1.2.3.25"}, 1);
    writeSeries(folder / "thin", {thin, 10, 1.0, 1.0, "1.2.3.25"}, 2);
    writeSeries(folder / "prior", {prior, 4, 100.0, 3.0, "1.2.3.26"}, 3);
    return folder;
}

// A number as the JSON line writes it: shortest exact form.
std::string number(double value)
{
    char text[32];
    // Without a precision, to_chars writes the shortest text that reads back as the same double,
    // so 6.0 becomes "6" where std::to_string would give "6.000000". No double needs all 32
    // characters in this form.
    return std::string(text, std::to_chars(text, text + sizeof text, value).ptr);
}

// The slice counts from 0, and z is where that slice lies in millimetres; both are given so that a
// right index with a wrong position is still caught.
struct Expected {
    std::string series;
    int slice;
    double z;
};

// Builds the exact text expected for the viewports, in cell order. A cell without a value becomes
// null and still takes its place in the array, so the empty cells are checked too.
std::string viewportsText(const std::vector<std::optional<Expected>> &expected)
{
    std::string text = "\"viewports\":[";
    for (size_t i = 0; i < expected.size(); ++i) {
        text += i ? "," : "";
        if (!expected[i]) {
            text += "null";
            continue;
        }
        // The in-plane position is the middle of the picture: four pixels 0.5 mm apart have
        // centres from 0 to 1.5, and halfway is 0.75.
        text += "{\"series\":\"" + expected[i]->series + "\",\"stack\":0,\"slice\":" +
                std::to_string(expected[i]->slice) + ",\"position\":[0.75,0.75," + number(expected[i]->z) + "]}";
    }
    // The object's closing brace is left out; the caller adds it to check that the viewports end
    // the line.
    return text + "]";
}

// The fixed 200x100 size is what the callers' picture sizes and pixel rectangles rely on. The
// folder goes last, after the options of the case.
VlviewRun snapshot(const std::filesystem::path &out, const QStringList &options, const std::filesystem::path &study)
{
    return runVlviewIn(withoutDisplay(), QStringList{"--snapshot", q(out), "--size", "200x100"} + options +
                                             QStringList{q(study)});
}

// Both the status and the message must match, so any other failure still fails the test instead of
// skipping it.
bool withoutOpenGL(const VlviewRun &run)
{
    return run.status == 1 && run.err.find("OpenGL") != std::string::npos;
}

// The name serves as the trace label and as the picture's file name, so it must differ from case
// to case. One viewport is expected for each cell of the layout, in the same order.
struct SnapshotCase {
    const char *name;
    QStringList options;
    std::vector<std::optional<Expected>> viewports;
};

// Whether a rectangle of the picture holds anything but black.
bool drawnIn(const QImage &image, const QRect &area)
{
    // QRect's bottom() and right() are the last row and column inside the rectangle, hence the
    // inclusive comparisons.
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (qGray(image.pixel(x, y)) > 0)
                return true;
    return false;
}

} // namespace

TEST(ViewportSnapshot, ReportsTheSliceAndPositionOfEachViewport)
{
    TempDir dir;
    const std::filesystem::path folder = writeStudy(dir / "study");
    const QString a = QString::fromStdString(thick), b = QString::fromStdString(thin),
                  p = QString::fromStdString(prior);
    // The slice number applies to the first viewport. With --link, viewports in the same frame of
    // reference go to its z; without it they take the same index, so the thin stack's slice 3
    // shows z = 1 + 3 = 4. The prior's slice 3 lies at 100 + 3 × 3 = 109. With no --slice given,
    // the first slice is shown.
    const SnapshotCase cases[] = {
        // The thick stack's slice 3 lies at z = 6: the thin one's slice 5.
        {"linked", {"--layout", "1x2", "--viewport", a, "--viewport", b, "--link", "--slice", "3"},
         {Expected{thick, 3, 6.0}, Expected{thin, 5, 6.0}}},
        {"same index", {"--layout", "1x2", "--viewport", a, "--viewport", b, "--slice", "3"},
         {Expected{thick, 3, 6.0}, Expected{thin, 3, 4.0}}},
        // z = 10 lies beyond the thick stack's last slice at z = 8.
        {"clamped", {"--layout", "2x1", "--viewport", b, "--viewport", a + ":0", "--link", "--slice", "9"},
         {Expected{thin, 9, 10.0}, Expected{thick, 4, 8.0}}},
        // Another frame of reference keeps the same index, linked or not.
        {"prior", {"--layout", "1x3", "--viewport", a, "--viewport", b, "--viewport", p, "--link", "--slice", "3"},
         {Expected{thick, 3, 6.0}, Expected{thin, 5, 6.0}, Expected{prior, 3, 109.0}}},
        {"empty cells", {"--layout", "2x2", "--viewport", a, "--viewport", b, "--link"},
         {Expected{thick, 0, 0.0}, Expected{thin, 0, 1.0}, std::nullopt, std::nullopt}},
        {"nothing shown", {"--layout", "1x1"}, {std::nullopt}},
    };
    for (const SnapshotCase &c : cases) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path out = dir / (std::string(c.name) + ".png");
        const VlviewRun run = snapshot(out, c.options, folder);
        // A skip leaves the whole test and not just this case, which suits a condition of the
        // machine that would meet every case alike.
        if (withoutOpenGL(run))
            GTEST_SKIP() << "no OpenGL 3.3 here: " << run.err;
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_NE(run.out.find("\"width\":200,\"height\":100,"), std::string::npos) << run.out;
        // The added brace makes the match reach the end of the object, so a further key after the
        // viewports would fail here.
        EXPECT_NE(run.out.find(viewportsText(c.viewports) + "}"), std::string::npos) << run.out;
        EXPECT_EQ(QImage(q(out)).size(), QSize(200, 100));
    }
}

TEST(ViewportSnapshot, EmptyCellsStayBlackAndShownOnesAreDrawn)
{
    TempDir dir;
    const std::filesystem::path folder = writeStudy(dir / "study");
    const VlviewRun run = snapshot(dir / "out.png", {"--layout", "2x2", "--viewport", QString::fromStdString(thick)},
                                   folder);
    if (withoutOpenGL(run))
        GTEST_SKIP() << "no OpenGL 3.3 here: " << run.err;
    ASSERT_EQ(run.status, 0) << run.err;
    const QImage image(q(dir / "out.png"));
    // A 2x2 layout of 200 × 100 pixels has cells of 100 × 50, and the only viewport takes the top
    // left one. This rectangle covers the middle of that cell, where the image is expected.
    EXPECT_TRUE(drawnIn(image, QRect(20, 10, 60, 30)));
    // Inside the empty cells, away from the line that parts them.
    EXPECT_FALSE(drawnIn(image, QRect(102, 2, 96, 46)));
    // The cell at the bottom left, inset by 2 pixels on each side like the one above.
    EXPECT_FALSE(drawnIn(image, QRect(2, 52, 96, 46)));
}

TEST(ViewportSnapshot, AnUnknownStackListsTheStacksFound)
{
    TempDir dir;
    const std::filesystem::path folder = writeStudy(dir / "study");
    // Two ways to miss: a series that does not exist, and an existing series with a stack index it
    // lacks, since each series here forms the single stack 0.
    for (const QString &named : {QString("9.9.9"), QString::fromStdString(thin) + ":1"}) {
        const VlviewRun run = snapshot(dir / "out.png", {"--layout", "1x2", "--viewport", named}, folder);
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find("vlview: no stack " + named.toStdString() + " among the stacks found:\n"),
                  std::string::npos)
            << run.err;
        // Each line is looked for on its own, so the order of the list is left open. It gives the
        // names a user can pass to --viewport.
        for (const std::string &line : {"  " + thick + ":0  CT  5 slices  series 1\n",
                                        "  " + thin + ":0  CT  10 slices  series 2\n",
                                        "  " + prior + ":0  CT  4 slices  series 3\n"})
            EXPECT_NE(run.err.find(line), std::string::npos) << line << run.err;
        // A refused snapshot must not leave a picture behind. Both rounds use the same path, so a
        // file written by either would be noticed.
        EXPECT_FALSE(std::filesystem::exists(dir / "out.png"));
    }
    // Without any PATH there is nowhere to look.
    const VlviewRun run = runVlviewIn(withoutDisplay(), {"--snapshot", q(dir / "out.png"), "--layout", "1x1",
                                                         "--viewport", QString::fromStdString(thick)});
    EXPECT_EQ(run.status, 1);
    // Compared as a whole: with no folder to search there is no list of stacks, and neither the
    // usage nor any other line may follow.
    EXPECT_EQ(run.err, "vlview: no stack " + thick + ": no PATH was given to find it in\n");
}

TEST(ViewportSnapshot, RefusesMisuseWithTheUsage)
{
    TempDir dir;
    const QString a = QString::fromStdString(thick);
    // In order: more viewports than cells, a viewport without a layout, two options that clash
    // with a layout, a layout that is not offered, and a stack index without a series before it.
    const std::pair<QStringList, std::string> cases[] = {
        {{"--layout", "1x2", "--viewport", a, "--viewport", a, "--viewport", a},
         "vlview: 3 --viewport options for the 2 viewports of --layout 1x2\n"},
        {{"--viewport", a}, "vlview: --viewport needs --layout 1x1, 1x2, 2x1, 2x2, 1x3 or 3x1\n"},
        {{"--layout", "1x2", "--viewport", a, "--plane", "axial"}, "vlview: --plane does not go with --layout 1x2\n"},
        {{"--layout", "1x2", "--series", a}, "vlview: --series does not go with --layout 1x2\n"},
        {{"--layout", "2x3"}, "vlview: bad value for --layout: 2x3\n"},
        {{"--layout", "1x2", "--viewport", ":1"}, "vlview: bad value for --viewport: :1\n"},
    };
    for (const auto &[options, message] : cases) {
        // The folder does not exist, so getting the misuse message shows that the options are
        // judged before any file is looked for. It also comes before drawing, so no OpenGL check
        // is needed.
        const VlviewRun run = snapshot(dir / "out.png", options, dir / "nothing");
        EXPECT_EQ(run.status, 2) << message;
        // The message must open standard error, with the usage somewhere after it; rfind with
        // start 0 matches only at the beginning.
        EXPECT_EQ(run.err.rfind(message, 0), 0u) << run.err;
        EXPECT_NE(run.err.find("usage: vlview"), std::string::npos) << run.err;
    }
}
