// JPEG 2000 files written by the fixture load with DCMTK and decode to the
// samples they were made from, as the slice reader will see them.

#include "CodecTestSupport.h"
#include "DicomFixture.h"
#include "TempDir.h"

#include "kestrelcodec/djdecode.h"

#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcmetinf.h>

#include <gtest/gtest.h>

namespace {

using namespace codectest;

// gtest builds a new fixture object for each test, so registration and the folder are both per
// test. DCMTK finds decoders through a process-wide codec list, hence the matching unregister in
// TearDown.
class FixtureFileTest : public ::testing::Test {
protected:
    void SetUp() override { DJPEG2KRegistry::registerDecoder(J2KUID_keep, J2KPlanar_fromDataset, OFFalse); }
    void TearDown() override { DJPEG2KRegistry::unregisterDecoder(); }

    // Loads the file, checks its transfer syntax and decodes it.
    Bytes loadAndDecode(const std::filesystem::path &path, DcmFileFormat &file)
    {
        // The checks here are EXPECT, not ASSERT, because gtest's ASSERT macros return void and
        // this function returns Bytes. A failed load is therefore recorded and the lines below
        // still run.
        EXPECT_TRUE(file.loadFile(path.c_str()).good());
        OFString xfer;
        file.getMetaInfo()->findAndGetOFString(DCM_TransferSyntaxUID, xfer);
        EXPECT_EQ(std::string(xfer.c_str()), "1.2.840.10008.1.2.4.90");
        // Decoding happens inside the caller's file object, so a test can go on to read attributes
        // from the decoded dataset.
        EXPECT_TRUE(file.getDataset()->chooseRepresentation(EXS_LittleEndianExplicit, nullptr).good());
        return elementBytes(*pixelDataOf(*file.getDataset()));
    }

    TempDir folder;
};

TEST_F(FixtureFileTest, LosslessSixteenBitFilesRoundTrip)
{
    // Twelve samples fill the 3 by 4 frame. They sit on both sides of the sign bit: 0xF830 is
    // 63536 unsigned and -2000 signed.
    const std::vector<uint16_t> samples = {0, 1, 0x7FFF, 0x8000, 0xFFFF, 1234, 40000, 0xF830, 7, 8, 9, 10};
    for (bool isSigned : {false, true}) {
        const auto path = folder / (isSigned ? "signed.dcm" : "unsigned.dcm");
        j2k::writeJ2KLosslessFile(path, 3, 4, samples, isSigned);
        DcmFileFormat file;
        const Bytes bytes = loadAndDecode(path, file);
        // Must stop the test on a mismatch, since memcmp below reads this many bytes from both
        // buffers.
        ASSERT_EQ(bytes.size(), samples.size() * 2);
        EXPECT_EQ(std::memcmp(bytes.data(), samples.data(), bytes.size()), 0) << isSigned;
        // Starts at a value that is neither 0 nor 1, so a failed lookup cannot pass the check.
        Uint16 representation = 9;
        file.getDataset()->findAndGetUint16(DCM_PixelRepresentation, representation);
        EXPECT_EQ(representation, isSigned ? 1 : 0);
        OFString photometric;
        file.getDataset()->findAndGetOFString(DCM_PhotometricInterpretation, photometric);
        EXPECT_EQ(std::string(photometric.c_str()), "MONOCHROME2");
    }
}

TEST_F(FixtureFileTest, AnyUncompressedFixtureCanBeSavedAsJpeg2000)
{
    DicomFixture colour;
    colour.rows = 2;
    colour.columns = 3;
    colour.samplesPerPixel = 3;
    colour.bitsAllocated = colour.bitsStored = 8;
    colour.highBit = 7;
    colour.photometric = "RGB";
    // 2 rows x 3 columns x 3 samples make 18 bytes, and the largest, 17 * 13 = 221, still fits in
    // a byte.
    for (uint8_t i = 0; i < 18; ++i)
        colour.bytes.push_back(static_cast<uint8_t>(i * 13));
    DicomFixture ct = DicomFixture::ramp(5, 7);
    ct.bitsStored = 12;
    ct.words[3] = 0xF000;  // bits above Bits Stored come back too

    const auto colourPath = folder / "colour.dcm", ctPath = folder / "ct.dcm";
    j2k::saveAsJ2K(colour, colourPath, j2k::Wrapping::JP2);
    j2k::saveAsJ2K(ct, ctPath);
    DcmFileFormat colourFile, ctFile;
    EXPECT_EQ(loadAndDecode(colourPath, colourFile), colour.bytes);
    const Bytes words = loadAndDecode(ctPath, ctFile);
    ASSERT_EQ(words.size(), ct.words.size() * 2);
    EXPECT_EQ(std::memcmp(words.data(), ct.words.data(), words.size()), 0);
}

} // namespace
