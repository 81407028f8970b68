// vlview --dump end to end: one JSON object per file and line, pixel data as
// its VR only, and a file that cannot be read reported without losing the rest.

#include "SeriesFixture.h"
#include "TempDir.h"
#include "VlviewProcess.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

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
