// vlview --dump end to end: one JSON object per file and line, pixel data as
// its VR only, and a file that cannot be read reported without losing the rest.

#include "DicomFixture.h"
#include "SeriesFixture.h"
#include "TempDir.h"
#include "VlviewProcess.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <dcmtk/dcmdata/dcdeftag.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

TEST(DumpCommand, PrintsEveryReadableFileOnItsOwnLineAndFailsForTheRest)
{
    TempDir dir;
    const std::vector<std::filesystem::path> slices = writeSeries(dir.path(), 2);
    std::ofstream(dir / "notes.txt") << "not DICOM\n";
    const VlviewRun run = runVlview({"--dump", q(slices[0]), q(dir / "notes.txt"), q(slices[1])});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("notes.txt"), std::string::npos) << run.err;
    std::istringstream lines(run.out);
    std::string line;
    int objects = 0;
    while (std::getline(lines, line)) {
        QJsonParseError error{};
        const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(line), &error);
        ASSERT_EQ(error.error, QJsonParseError::NoError) << line;
        const QJsonObject pixels = document.object().value("7FE00010").toObject();
        EXPECT_EQ(pixels.value("vr").toString().toStdString().size(), 2u);
        EXPECT_FALSE(pixels.contains("Value") || pixels.contains("InlineBinary"));
        EXPECT_EQ(document.object().value("00200013").toObject().value("Value").toArray().at(0).toInt(), objects + 1);
        ++objects;
    }
    EXPECT_EQ(objects, 2);

    EXPECT_EQ(runVlview({"--dump", q(slices[0])}).status, 0);
    EXPECT_EQ(runVlview({"--dump"}).status, 2);
}

// The DICOM JSON model is UTF-8: text is converted from the file's Specific
// Character Set, which then reads ISO_IR 192. A file that names no character
// set is ASCII and stays as it is; one whose character set cannot be converted
// keeps its bytes, with a warning.
TEST(DumpCommand, WritesTextInUtf8)
{
    TempDir dir;
    const struct {
        const char *label;
        std::optional<std::string> characterSet;
        std::string name;                 // as stored
        std::optional<QString> jsonSet;   // (0008,0005) in the JSON, if any
        std::string jsonName;             // Patient's Name in the JSON, as bytes
        bool warned;
    } cases[] = {
        {"Latin-1", "ISO_IR 100", "M\xFCller^Hans", "ISO_IR 192", "M\xC3\xBCller^Hans", false},
        {"no character set", std::nullopt, "Smith^Ann", std::nullopt, "Smith^Ann", false},
        {"already UTF-8", "ISO_IR 192", "M\xC3\xBCller^Hans", "ISO_IR 192", "M\xC3\xBCller^Hans", false},
        {"unknown", "ISO_IR 999", "M\xFCller^Hans", "ISO_IR 999", "M\xFCller^Hans", true},
    };
    int number = 0;
    for (const auto &c : cases) {
        DicomFixture fixture = DicomFixture::ramp(2, 2);
        if (c.characterSet)
            fixture.texts[DCM_SpecificCharacterSet] = *c.characterSet;
        fixture.texts[DCM_PatientName] = c.name;
        const std::filesystem::path file = dir / ("file" + std::to_string(++number) + ".dcm");
        fixture.save(file);
        const VlviewRun run = runVlview({"--dump", q(file)});
        ASSERT_EQ(run.status, 0) << c.label << "\n" << run.err;
        EXPECT_NE(run.out.find("\"Alphabetic\":\"" + c.jsonName + "\""), std::string::npos) << c.label << "\n"
                                                                                             << run.out;
        EXPECT_EQ(run.err.find("cannot be converted to UTF-8") != std::string::npos, c.warned) << c.label << "\n"
                                                                                               << run.err;
        if (c.warned)
            continue; // the stored bytes are not JSON a strict reader takes
        const QJsonObject object = QJsonDocument::fromJson(QByteArray::fromStdString(run.out)).object();
        ASSERT_FALSE(object.isEmpty()) << c.label << "\n" << run.out;
        EXPECT_EQ(object.contains("00080005"), c.jsonSet.has_value()) << c.label;
        if (c.jsonSet) {
            EXPECT_EQ(object.value("00080005").toObject().value("Value").toArray().at(0).toString(), *c.jsonSet)
                << c.label;
        }
    }
}
