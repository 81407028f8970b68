// A mode's standard error holds only what its user must act on: the lines
// that tell how the files were read come with --verbose, the ones written for
// every slice with --trace.

#include "CliFixtures.h"
#include "TempDir.h"

#include <gtest/gtest.h>

TEST(QuietCommandLine, AnExportSaysNothingOnStandardErrorUnlessAsked)
{
    TempDir dir;
    const std::filesystem::path series = writePlainSeries(dir / "series");
    const struct {
        const char *label;
        QStringList globals;
        bool diagnostics; // how the files were read and grouped
        bool perSlice;    // each file's attributes
    } cases[] = {
        {"quiet", {}, false, false},
        {"verbose", {"--verbose"}, true, false},
        {"trace", {"--trace"}, true, true},
        {"both, after the operands", {}, true, true},
    };
    int run = 0;
    for (const auto &c : cases) {
        const QString out = q(dir / ("out" + std::to_string(++run) + ".nii"));
        QStringList arguments = c.globals + QStringList{"--export-nifti", out, q(series)};
        if (c.globals.isEmpty() && c.diagnostics)
            arguments << "--verbose" << "--trace";
        const VlviewRun result = runVlview(arguments);
        ASSERT_EQ(result.status, 0) << c.label << "\n" << result.err;
        EXPECT_NE(result.out.find("\"depth\":3,"), std::string::npos) << c.label << "\n" << result.out;
        if (!c.diagnostics) {
            EXPECT_EQ(result.err, "") << c.label;
        }
        EXPECT_EQ(result.err.find("3 DICOM files in ") != std::string::npos, c.diagnostics) << c.label << "\n"
                                                                                            << result.err;
        EXPECT_EQ(result.err.find("Modality: CT") != std::string::npos, c.perSlice) << c.label << "\n" << result.err;
        // DCMTK's note that a header scan stops before the pixels is never shown.
        EXPECT_EQ(result.err.find("encountered, skipping rest of dataset"), std::string::npos) << c.label;
    }
}
