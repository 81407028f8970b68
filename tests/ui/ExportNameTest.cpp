// The names export dialogs suggest: patient, series and slice, made safe as
// a file name, with sensible stand-ins for what the files do not hold.

#include "VLExportName.h"

#include <gtest/gtest.h>

TEST(ExportName, SuggestedNames)
{
    struct Case {
        const char *what;
        VLExportName name;
        const char *picture;
        const char *picture3D;
        const char *cine;
        const char *turn3D;
    };
    auto named = [](std::optional<std::string> patient, std::optional<int64_t> series, std::optional<int64_t> slice,
                    const char *opened = "") {
        VLExportName name;
        name.patient = std::move(patient);
        name.series = series;
        name.slice = slice;
        name.opened = QString::fromUtf8(opened);
        return name;
    };
    // The stem comes from the patient, then from the file opened when the patient is absent or
    // cleans away to nothing ("^^^"), and last from "vlview". Runs of signs shrink to one
    // underscore and vanish at the ends: "DOE^JOHN^^^" gives DOE_JOHN. "brain.nii.gz" loses both
    // suffixes.
    const Case cases[] = {
        {"plain", named("NAME", 3, 42), "NAME_S3_I42.png", "NAME_S3_3D.png", "NAME_S3_cine.mp4", "NAME_S3_3D.mp4"},
        {"DICOM name parts", named("DOE^JOHN^^^", 12, 1), "DOE_JOHN_S12_I1.png", "DOE_JOHN_S12_3D.png",
         "DOE_JOHN_S12_cine.mp4", "DOE_JOHN_S12_3D.mp4"},
        {"path separators", named("../../etc/passwd", 3, 5), "etc_passwd_S3_I5.png", "etc_passwd_S3_3D.png",
         "etc_passwd_S3_cine.mp4", "etc_passwd_S3_3D.mp4"},
        {"spaces and backslashes", named(" Smith \\ Jones ", 2, 7), "Smith_Jones_S2_I7.png", "Smith_Jones_S2_3D.png",
         "Smith_Jones_S2_cine.mp4", "Smith_Jones_S2_3D.mp4"},
        {"letters beyond ASCII", named("Müller^Zoë", 4, 9), "Müller_Zoë_S4_I9.png", "Müller_Zoë_S4_3D.png",
         "Müller_Zoë_S4_cine.mp4", "Müller_Zoë_S4_3D.mp4"},
        {"no series", named("NAME", std::nullopt, 42), "NAME_I42.png", "NAME_3D.png", "NAME_cine.mp4", "NAME_3D.mp4"},
        {"no slice", named("NAME", 3, std::nullopt), "NAME_S3.png", "NAME_S3_3D.png", "NAME_S3_cine.mp4",
         "NAME_S3_3D.mp4"},
        {"no patient: the file opened", named(std::nullopt, std::nullopt, 10, "/data/brain.nii.gz"), "brain_I10.png",
         "brain_3D.png", "brain_cine.mp4", "brain_3D.mp4"},
        {"a name of nothing but signs", named("^^^", 3, 1, "/data/study 1"), "study_1_S3_I1.png", "study_1_S3_3D.png",
         "study_1_S3_cine.mp4", "study_1_S3_3D.mp4"},
        {"nothing known", named(std::nullopt, std::nullopt, std::nullopt), "vlview.png", "vlview_3D.png",
         "vlview_cine.mp4", "vlview_3D.mp4"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.name.picture(), QString::fromUtf8(c.picture));
        EXPECT_EQ(c.name.picture3D(), QString::fromUtf8(c.picture3D));
        EXPECT_EQ(c.name.cine(), QString::fromUtf8(c.cine));
        EXPECT_EQ(c.name.turn3D(), QString::fromUtf8(c.turn3D));
    }
}

TEST(ExportName, ALongNameIsCut)
{
    VLExportName name;
    name.patient = std::string(300, 'A');
    name.series = 1;
    name.slice = 2;
    // Only the stem is cut, so the series, slice and suffix survive whole however long the
    // patient's name is. The limit must not exceed the 300 letters given here, or the expected
    // name would be longer than the real one.
    EXPECT_EQ(name.picture(), QString(VLExportName::longestStem, QLatin1Char('A')) + "_S1_I2.png");
    EXPECT_FALSE(VLExportName::safe(QStringLiteral("a/b\\c:d*e?f")).contains(QLatin1Char('/')));
    // Five different signs, each between two letters, become one underscore apiece.
    EXPECT_EQ(VLExportName::safe(QStringLiteral("a/b\\c:d*e?f")), "a_b_c_d_e_f");
}
