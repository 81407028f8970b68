#include "DicomFixture.h"
#include "TempDir.h"
#include "VLInfoCommand.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <gtest/gtest.h>

#include <fstream>

TEST(InfoCommand, DescribesARecordAsOneJsonLine)
{
    TempDir dir;
    DicomFixture fixture = DicomFixture::ramp(2, 2);
    fixture.texts[DCM_PatientName] = "DOE^\"JANE\"";
    fixture.texts[DCM_PatientID] = "M\xFCller";  // not UTF-8: null
    fixture.texts[DCM_PixelSpacing] = "0.7";
    fixture.save(dir / "a b#%.dcm");
    bool ok = false;
    const std::string path = (dir / "a b#%.dcm").string();
    EXPECT_EQ(VLInfoCommand::describe(path, ok),
              "{\"path\":\"" + path +
                  "\",\"ok\":true,\"patientName\":\"DOE^\\\"JANE\\\"\",\"patientID\":null,\"patientAge\":\"999\","
                  "\"patientBirthDate\":\"2025/01/01\",\"patientSex\":\"99\",\"modality\":\"CT\","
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
    std::ofstream(dir / "text.dcm") << "plain text";
    bool ok = false;
    const std::string line = VLInfoCommand::describe((dir / "palette.dcm").string(), ok);
    EXPECT_TRUE(ok);
    EXPECT_NE(line.find("\"dataBytes\":0,\"dataSha256\":null}"), std::string::npos) << line;
    const std::string refused = VLInfoCommand::describe((dir / "text.dcm").string(), ok);
    EXPECT_FALSE(ok);
    EXPECT_NE(refused.find("\"ok\":false,\"error\":\"cannot be read as DICOM"), std::string::npos) << refused;
    EXPECT_EQ(VLInfoCommand::run({(dir / "palette.dcm").string(), (dir / "text.dcm").string()}), 1);
}
