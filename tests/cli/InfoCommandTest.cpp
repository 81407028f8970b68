/*
 * Checks the JSON line that describes a DICOM file, both by calling VLInfoCommand directly and by
 * running vlview with --info. The tests write small files into a temporary folder and compare the
 * text that comes back, whole or in part. describe returns the line and sets its second argument
 * to whether the file could be read; run takes several paths and gives an exit status.
 */
#include "DicomFixture.h"
#include "TempDir.h"
#include "VLInfoCommand.h"
#include "VlviewProcess.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <gtest/gtest.h>

#include <fstream>

TEST(InfoCommand, DescribesARecordAsOneJsonLine)
{
    TempDir dir;
    DicomFixture fixture = DicomFixture::ramp(2, 2);
    fixture.texts[DCM_PatientName] = "DOE^\"JANE\"";
    fixture.texts[DCM_PatientID] = "M\xFCller";  // not UTF-8: null
    // A single value where the tag normally holds two: it is taken as the row spacing, cellSpaceY,
    // and cellSpaceX comes out as 1.
    fixture.texts[DCM_PixelSpacing] = "0.7";
    fixture.save(dir / "a b#%.dcm");
    bool ok = false;
    const std::string path = (dir / "a b#%.dcm").string();
    EXPECT_EQ(VLInfoCommand::describe(path, ok),
              "{\"path\":\"" + path +
                  "\",\"ok\":true,\"patientName\":\"DOE^\\\"JANE\\\"\",\"patientID\":null,\"patientAge\":null,"
                  "\"patientBirthDate\":null,\"patientSex\":null,\"modality\":\"CT\","
                  "\"instanceNumber\":\"1\",\"photinterpret\":\"MONOCHROME2\",\"xfer\":\"1.2.840.10008.1.2.1\","
                  "\"xfer2\":\"LittleEndian(Explicit)\",\"xferName\":\"Little Endian Explicit\","
                  "\"xferKeyword\":\"ExplicitVRLittleEndian\",\"width\":2,\"height\":2,\"bitsallocated\":16,"
                  "\"pixelRep\":0,\"cellSpaceX\":1,\"cellSpaceY\":0.7,\"cellSpaceZ\":1,\"wl\":1024,\"ww\":1024,"
                  "\"dataBytes\":8,"
                  "\"dataSha256\":\"245bbd9d484dcf27c714e2690cd6544973de5d54aa9cd82eab23d6046a65faa8\"}");
    EXPECT_TRUE(ok);
}

TEST(InfoCommand, RecordsWithoutPixelsAndFilesWithoutRecords)
{
    TempDir dir;
    DicomFixture palette = DicomFixture::ramp(2, 2);
    palette.photometric = "PALETTE COLOR";
    palette.save(dir / "palette.dcm");
    // The temporary stream closes at the end of this statement, so the text is on disk before
    // describe opens the file.
    std::ofstream(dir / "text.dcm") << "plain text";
    bool ok = false;
    const std::string line = VLInfoCommand::describe((dir / "palette.dcm").string(), ok);
    EXPECT_TRUE(ok);
    EXPECT_NE(line.find("\"dataBytes\":0,\"dataSha256\":null}"), std::string::npos) << line;
    const std::string refused = VLInfoCommand::describe((dir / "text.dcm").string(), ok);
    EXPECT_FALSE(ok);
    EXPECT_NE(refused.find("\"ok\":false,\"error\":\"cannot be read as DICOM"), std::string::npos) << refused;
    // One unreadable file is enough for status 1, even after a readable one.
    EXPECT_EQ(VLInfoCommand::run({(dir / "palette.dcm").string(), (dir / "text.dcm").string()}), 1);
}

// The record's placeholders ("999", "2025/01/01" ...) are never given as the
// patient's: an absent value is null, a present one is as stored.
TEST(InfoCommand, GivesAbsentDemographicsAsNull)
{
    TempDir dir;
    DicomFixture bare = DicomFixture::ramp(2, 2);
    bare.save(dir / "bare.dcm");
    DicomFixture full = DicomFixture::ramp(2, 2);
    full.texts[DCM_PatientName] = "DOE^JANE";
    full.texts[DCM_PatientID] = "P7";
    full.texts[DCM_PatientAge] = "042Y";
    full.texts[DCM_PatientBirthDate] = "19800101";
    full.texts[DCM_PatientSex] = "F";
    full.save(dir / "full.dcm");
    const VlviewRun run = runVlview({"--info", q(dir / "bare.dcm"), q(dir / "full.dcm")});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string bareLine = run.out.substr(0, run.out.find('\n'));
    // Lines come in the order of the arguments, so the rest after the first line break belongs to
    // full.dcm. Without a line break npos + 1 wraps to 0 and this holds the whole output.
    const std::string fullLine = run.out.substr(run.out.find('\n') + 1);
    EXPECT_NE(bareLine.find("\"patientName\":null,\"patientID\":null,\"patientAge\":null,"
                            "\"patientBirthDate\":null,\"patientSex\":null,"),
              std::string::npos)
        << bareLine;
    EXPECT_NE(fullLine.find("\"patientName\":\"DOE^JANE\",\"patientID\":\"P7\",\"patientAge\":\"042Y\","
                            "\"patientBirthDate\":\"19800101\",\"patientSex\":\"F\","),
              std::string::npos)
        << fullLine;
    // The quotes limit the search to whole string values, so digits such as 999 inside a digest do
    // not count.
    for (const char *placeholder : {"999", "2025/01/01", "No name"})
        EXPECT_EQ(run.out.find(std::string("\"") + placeholder + "\""), std::string::npos) << placeholder;
}
