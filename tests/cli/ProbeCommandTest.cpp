/*
 * Runs vlview --probe as a separate process on small PET and CT folders and checks the JSON line
 * it prints for one point, or the way it refuses. Successful runs pass through a helper that
 * insists on a single line holding one object, and array fields are then unpacked for comparison.
 * Exit status 1 stands for a request that is well formed but cannot be met, and 2 for misuse; in
 * the refusals checked for it, standard output must stay empty. The last test uses the raw export
 * instead, because its output line reports the window a PET stack opens with.
 */
#include "PetFixture.h"
#include "StudyFixture.h"
#include "TempDir.h"
#include "VlviewProcess.h"

#include <dcmtk/dcmdata/dcdeftag.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <fstream>

namespace {

// Uses EXPECT rather than ASSERT because a fatal assertion can only return from a void function.
// If the output does not parse, an empty object is returned and the caller's own checks fail in
// turn.
QJsonObject lineOf(const VlviewRun &run)
{
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(run.out));
    EXPECT_TRUE(document.isObject()) << run.out;
    EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 1) << run.out;
    return document.object();
}

// toArray() yields an empty array for a missing key or another type, so a wrong field shows up as
// a failed comparison and not as a crash.
std::vector<double> numbers(const QJsonValue &value)
{
    std::vector<double> result;
    for (const QJsonValue &number : value.toArray())
        result.push_back(number.toDouble());
    return result;
}

} // namespace

TEST(ProbeCommand, ReadsAPetVoxelInBqPerMlAndSuv)
{
    TempDir dir;
    PetFixture().save(dir / "pet");
    // Voxel (1, 2, 1) of 2 mm voxels: stored 100 × 2 + 10 × 2 + 1, times the slope 10.
    const VlviewRun run = runVlview({"--probe", "2.4,3.2,2.9", q(dir / "pet")});
    ASSERT_EQ(run.status, 0) << run.err;
    const QJsonObject line = lineOf(run);
    // QJsonObject returns its keys sorted, so this checks which keys exist and says nothing about
    // their order in the output.
    EXPECT_EQ(line.keys(), (QStringList{"label", "position", "suv", "suvFactor", "units", "value", "voxel"}));
    EXPECT_EQ(numbers(line["voxel"]), (std::vector<double>{1, 2, 1}));
    // The reported position is the centre of the voxel that was read, not the point asked for:
    // 2.4, 3.2, 2.9 becomes 2, 4, 2.
    EXPECT_EQ(numbers(line["position"]), (std::vector<double>{2, 4, 2}));
    EXPECT_EQ(line["value"].toDouble(), 2210.0);
    EXPECT_EQ(line["units"].toString(), "BQML");
    const double factor = PetFixture::expectedFactor();
    // The tolerance scales with the factor, so the check stays equally strict however small the
    // factor is.
    EXPECT_NEAR(line["suvFactor"].toDouble(), factor, factor * 1e-12);
    EXPECT_NEAR(line["suv"].toDouble(), 2210.0 * factor, 1e-9);
    EXPECT_EQ(line["label"].toArray().size(), 0);
    // The keys come in the order the line documents.
    EXPECT_EQ(run.out.rfind("{\"voxel\":[1,2,1],\"position\":[2,4,2],\"value\":2210,\"units\":\"BQML\",\"suv\":", 0),
              0u)
        << run.out;
}

TEST(ProbeCommand, NamesWhatKeepsAPetStackFromSuv)
{
    struct Case {
        DcmTagKey omitted;
        const char *missing;
    };
    const Case cases[] = {
        {DCM_PatientWeight, "no Patient Weight"},
        {DCM_RadionuclideHalfLife, "no Radionuclide Half Life"},
        {DCM_DecayCorrection, "no Decay Correction"},
    };
    for (const Case &c : cases) {
        TempDir dir;
        PetFixture fixture;
        // Each case starts from a fresh fixture, so exactly one attribute is left out and the
        // reason reported can only come from that one.
        fixture.omit.insert(c.omitted);
        fixture.save(dir / "pet");
        const VlviewRun run = runVlview({"--probe", "0,0,0", q(dir / "pet")});
        ASSERT_EQ(run.status, 0) << run.err;
        const QJsonObject line = lineOf(run);
        EXPECT_EQ(line["suvMissing"].toString().toStdString(), c.missing);
        EXPECT_FALSE(line.contains("suv"));
        EXPECT_FALSE(line.contains("suvFactor"));
        // The voxel value does not depend on SUV, so it is still reported: 100 stored at voxel (0,
        // 0, 0), times the slope 10.
        EXPECT_EQ(line["value"].toDouble(), 1000.0);
    }
}

TEST(ProbeCommand, ReadsCtInHounsfieldUnitsWithoutSuv)
{
    TempDir dir;
    for (const StudySlice &slice : axialSeries("ct", "1.2.826.0.1.3680043.2.1125.1.7", 3, 1.5))
        slice.save(dir.path());
    // The slices start at (-10, -20, 5) with 1 mm pixels, 1.5 mm apart.
    const VlviewRun run = runVlview({"--probe", "-9,-19,6.5", q(dir.path())});
    ASSERT_EQ(run.status, 0) << run.err;
    const QJsonObject line = lineOf(run);
    EXPECT_EQ(numbers(line["voxel"]), (std::vector<double>{1, 1, 1}));
    EXPECT_EQ(numbers(line["position"]), (std::vector<double>{-9, -19, 6.5}));
    EXPECT_EQ(line["units"].toString(), "HU");
    EXPECT_FALSE(line.contains("suv"));
    EXPECT_FALSE(line.contains("suvMissing"));
}

TEST(ProbeCommand, APointOutsideTheStackFailsWithItsExtent)
{
    TempDir dir;
    PetFixture().save(dir / "pet");
    // With 2 mm voxels the extent ends at index 3 along the first two axes and at index 2 along
    // the third, so 50 mm is far past the last slice.
    const VlviewRun run = runVlview({"--probe", "0,0,50", q(dir / "pet")});
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.out.empty());
    EXPECT_NE(run.err.find("the point 0.0,0.0,50.0 lies outside the stack "
                           "(L 0.0 to 6.0, P 0.0 to 6.0, S 0.0 to 4.0 mm)"),
              std::string::npos)
        << run.err;
}

TEST(ProbeCommand, AnOverlayThatCannotBeReadFailsWithItsReason)
{
    TempDir dir;
    PetFixture().save(dir / "pet");
    // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
    // file before vlview opens it.
    std::ofstream(dir / "junk.nii") << "not an overlay";
    const VlviewRun run = runVlview({"--probe", "0,0,0", "--overlay", q(dir / "junk.nii"), q(dir / "pet")});
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.out.empty());
    EXPECT_NE(run.err.find("the overlay " + (dir / "junk.nii").string() + " cannot be read: "), std::string::npos)
        << run.err;
}

TEST(ProbeCommand, MisuseExitsTwoWithTheUsage)
{
    // No case names a folder, so each must be refused on its arguments alone: a missing, short,
    // long or non-numeric point, "nan" although number parsers commonly accept it, a negative
    // volume, a second mode, an option without its operand, and an unknown option.
    const std::vector<QStringList> cases{
        {"--probe"},
        {"--probe", "1,2"},
        {"--probe", "1,2,x"},
        {"--probe", "1,2,3,4"},
        {"--probe", "1,2,nan"},
        {"--probe", "1,2,3", "--volume", "-1"},
        {"--probe", "1,2,3", "--series"},
        {"--probe", "1,2,3", "--overlay"},
        {"--probe", "1,2,3", "--bogus"},
    };
    for (const QStringList &arguments : cases) {
        const VlviewRun run = runVlview(arguments);
        EXPECT_EQ(run.status, 2) << arguments.join(' ').toStdString();
        EXPECT_TRUE(run.out.empty());
        EXPECT_NE(run.err.find("vlview"), std::string::npos) << run.err;
    }
}

TEST(ProbeCommand, AVolumeTheStackLacksIsAMisuse)
{
    TempDir dir;
    PetFixture().save(dir / "pet");
    // The number 3 is well formed and can only be judged against the stack, yet the answer is
    // status 2 with the usage, unlike a point outside the stack, which gives 1.
    const VlviewRun run = runVlview({"--probe", "0,0,0", "--volume", "3", q(dir / "pet")});
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("usage: vlview [--verbose] [--trace] --probe X,Y,Z"), std::string::npos) << run.err;
}

// The window the viewer opens a PET stack with: SUV 0–5, inverted grey.
TEST(ProbeCommand, APetStackOpensAtSuvZeroToFiveInInvertedGrey)
{
    TempDir dir;
    PetFixture().save(dir / "pet");
    const VlviewRun run = runVlview({"--export-raw", q(dir / "out.raw"), q(dir / "pet")});
    ASSERT_EQ(run.status, 0) << run.err;
    const double factor = PetFixture::expectedFactor();
    // SUV 0 to 5 has centre 2.5 and width 5; dividing by the factor turns both into Bq/ml. The
    // values go through float and are then cut to whole numbers, and both steps matter because the
    // text is compared digit for digit.
    const std::string window = "\"wl\":" + std::to_string(int64_t(float(2.5 / factor))) +
                               ",\"ww\":" + std::to_string(int64_t(float(5.0 / factor))) + ",\"photointerpret\":1,";
    EXPECT_NE(run.out.find(window), std::string::npos) << run.out << " " << window;
}
