/*
 * Writes small images through lossless and lossy encoders into DICOM files, reads them back with
 * VLDicomFile and compares both the pixels and the names given to the transfer syntax. A fixture
 * goes through an encoder to a file in a temporary directory, then the record's bytes are turned
 * into 16-bit words and held against values worked out from the fixture itself. Lossless cases
 * must match exactly; the lossy one is allowed a small tolerance. The last tests cover compressed
 * data that yields a record without pixels, or no record and a reason.
 */
#include "CompressedFixture.h"
#include "DicomFixture.h"
#include "J2KFixture.h"
#include "LogCapture.h"
#include "TempDir.h"
#include "VLDicomFile.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcrleerg.h>
#include <dcmtk/dcmdata/dcrlerp.h>
#include <dcmtk/dcmjpeg/djencode.h>
#include <dcmtk/dcmjpeg/djrplol.h>
#include <dcmtk/dcmjpeg/djrploss.h>
#include <dcmtk/dcmjpls/djencode.h>
#include <dcmtk/dcmjpls/djrparam.h>
#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <thread>

namespace {

// The noise comes from a linear congruential generator with a fixed seed, so two calls with the
// same size give identical samples and a failure can be repeated. Unsigned 32-bit arithmetic
// wraps, which the generator relies on.
DicomFixture noisyCt(uint16_t rows, uint16_t columns)
{
    DicomFixture fixture = DicomFixture::ramp(rows, columns);
    fixture.bitsStored = 12;
    fixture.highBit = 11;
    uint32_t state = 12345;
    for (auto &word : fixture.words) {
        state = state * 1103515245u + 12345u;
        // The mask keeps samples within 0 to 4095, the range of the 12 stored bits. The first
        // word, for example, is 988.
        word = static_cast<uint16_t>((state >> 16) & 0x0FFF);
    }
    fixture.texts[DCM_RescaleSlope] = "1";
    fixture.texts[DCM_RescaleIntercept] = "-1024";
    return fixture;
}

// Applies the fixture's rescale by hand: slope 1, intercept -1024. Results below zero are kept as
// two's complement words, so a stored 0 becomes 64512 and a stored 988 becomes 65500, which is -36
// as a signed sample.
std::vector<uint16_t> rescaled(const DicomFixture &fixture)
{
    std::vector<uint16_t> expected;
    for (uint16_t word : fixture.words)
        expected.push_back(static_cast<uint16_t>(word - 1024));
    return expected;
}

// Dereferences the record's data, so the record must have pixels. The copy by memcpy avoids
// reading the byte buffer through a uint16_t pointer.
std::vector<uint16_t> words(const VLDicomFile &record)
{
    std::vector<uint16_t> result(record.data()->size() / 2);
    std::memcpy(result.data(), record.data()->data(), record.data()->size());
    return result;
}

} // namespace

// The expected UID and name are taken from DCMTK's own table, while the short label and the
// keyword are spelled out here. Several syntaxes share the label OTHER, so only the keyword tells
// them apart.
TEST(DicomFileCompressed, LosslessSyntaxesDecodeToTheStoredSamples)
{
    TempDir dir;
    const DicomFixture fixture = noisyCt(32, 48);
    const DJLSRepresentationParameter jpegLs;
    const DJ_RPLossless jpegLossless;
    const DcmRLERepresentationParameter rle;
    const struct {
        E_TransferSyntax xfer;
        const DcmRepresentationParameter *parameter;
        const char *label;
        const char *keyword;
    } cases[] = {
        {EXS_JPEGLSLossless, &jpegLs, "JPEG-LS(Lossless)", "JPEGLSLossless"},
        {EXS_JPEGProcess14SV1, &jpegLossless, "OTHER", "JPEGLosslessSV1"},
        {EXS_RLELossless, &rle, "OTHER", "RLELossless"},
    };
    // The encoder parameters are declared before the table because its rows hold only their
    // addresses.
    for (const auto &c : cases) {
        const auto path = dir / (std::string(c.keyword) + ".dcm");
        saveCompressed(fixture, c.xfer, c.parameter, path);
        auto record = VLDicomFile::initWithDCMFile3(path.string());
        ASSERT_TRUE(record) << c.keyword;
        EXPECT_EQ(record->xfer(), DcmXfer(c.xfer).getXferID());
        EXPECT_EQ(record->xfer2(), c.label);
        EXPECT_EQ(record->xferName(), DcmXfer(c.xfer).getXferName());
        EXPECT_EQ(record->xferKeyword(), c.keyword);
        EXPECT_EQ(words(*record), rescaled(fixture)) << c.keyword;
    }
}

// Baseline JPEG is lossy, so the flat 16 x 16 image of value 100 is compared within 2 instead of
// exactly. No rescale is set, and the 8-bit samples come back widened to one word each.
TEST(DicomFileCompressed, JpegBaselineHasItsLabel)
{
    TempDir dir;
    DicomFixture fixture;
    fixture.rows = fixture.columns = 16;
    fixture.bitsAllocated = fixture.bitsStored = 8;
    fixture.highBit = 7;
    fixture.bytes.assign(256, 100);
    const DJ_RPLossy quality(95);
    saveCompressed(fixture, EXS_JPEGProcess1, &quality, dir / "baseline.dcm");
    auto record = VLDicomFile::initWithDCMFile3((dir / "baseline.dcm").string());
    ASSERT_TRUE(record);
    EXPECT_EQ(record->xfer2(), "JPEGBaseline");
    EXPECT_EQ(record->xferKeyword(), "JPEGBaseline8Bit");
    for (uint16_t word : words(*record))
        EXPECT_NEAR(word, 100, 2);
}

// Four threads read eight files at once. Thread t takes files t and t + 4, so each file is read by
// one thread.
TEST(DicomFileCompressed, ConcurrentJpegLsReadsShareTheDecoders)
{
    TempDir dir;
    const DJLSRepresentationParameter jpegLs;
    std::vector<DicomFixture> fixtures;
    for (int i = 0; i < 8; ++i) {
        fixtures.push_back(noisyCt(64, 64));
        // The fixtures would otherwise be identical; a different first sample lets the comparison
        // catch a record that got another file's pixels.
        fixtures.back().words[0] = static_cast<uint16_t>(i);
        saveCompressed(fixtures.back(), EXS_JPEGLSLossless, &jpegLs, dir / (std::to_string(i) + ".dcm"));
    }
    // Sized before the threads start: each thread assigns only its own elements and the vector
    // never reallocates, so no lock is needed.
    std::vector<std::shared_ptr<VLDicomFile>> records(fixtures.size());
    std::vector<std::thread> threads;
    for (size_t t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (size_t i = t; i < records.size(); i += 4)
                records[i] = VLDicomFile::initWithDCMFile3((dir / (std::to_string(i) + ".dcm")).string());
        });
    // Joining comes before the checks, so the records are complete when the main thread looks at
    // them.
    for (auto &thread : threads)
        thread.join();
    for (size_t i = 0; i < records.size(); ++i) {
        ASSERT_TRUE(records[i]) << i;
        EXPECT_EQ(words(*records[i]), rescaled(fixtures[i])) << i;
    }
    // The decoders stay registered for later reads.
    EXPECT_TRUE(VLDicomFile::initWithDCMFile3((dir / "0.dcm").string()));
}

// The same image is stored as a bare codestream and inside a JP2 wrapper; both must give the same
// words and the same transfer syntax names.
TEST(DicomFileCompressed, Jpeg2000LoadsLikeUncompressed)
{
    TempDir dir;
    const DicomFixture fixture = noisyCt(24, 40);
    const struct {
        j2k::Wrapping wrapping;
        const char *name;
    } cases[] = {{j2k::Wrapping::Codestream, "codestream"}, {j2k::Wrapping::JP2, "jp2"}};
    for (const auto &c : cases) {
        const auto path = dir / (std::string(c.name) + ".dcm");
        j2k::saveAsJ2K(fixture, path, c.wrapping);
        auto record = VLDicomFile::initWithDCMFile3(path.string());
        ASSERT_TRUE(record) << c.name;
        EXPECT_EQ(record->xfer(), "1.2.840.10008.1.2.4.90");
        EXPECT_EQ(record->xfer2(), "JPEG2000Lossless");
        EXPECT_EQ(record->xferName(), "JPEG 2000 (Lossless only)");
        EXPECT_EQ(record->xferKeyword(), "JPEG2000Lossless");
        EXPECT_EQ(words(*record), rescaled(fixture)) << c.name;
    }

    // Negative samples must survive without a rescale: -2000 is written as the word 63536 and has
    // to come back as that word.
    std::vector<uint16_t> signedSamples = {static_cast<uint16_t>(-2000), 0, 1, static_cast<uint16_t>(-1)};
    j2k::writeJ2KLosslessFile(dir / "signed.dcm", 2, 2, signedSamples, true);
    auto record = VLDicomFile::initWithDCMFile3((dir / "signed.dcm").string());
    ASSERT_TRUE(record);
    EXPECT_EQ(words(*record), signedSamples);
}

// An unsupported colour space is not a refusal: the record exists and reports its photometric
// interpretation, but its data is null. Callers therefore have to check the data separately from
// the record.
TEST(DicomFileCompressed, Jpeg2000ColourSpaceOtherThanRgbGivesNoPixels)
{
    TempDir dir;
    DicomFixture ict;
    ict.rows = ict.columns = 4;
    ict.samplesPerPixel = 3;
    ict.bitsAllocated = ict.bitsStored = 8;
    ict.highBit = 7;
    ict.photometric = "YBR_ICT";
    ict.bytes.assign(48, 77);
    j2k::saveAsJ2K(ict, dir / "ict.dcm");
    auto record = VLDicomFile::initWithDCMFile3((dir / "ict.dcm").string());
    ASSERT_TRUE(record);
    EXPECT_EQ(record->photinterpret(), "YBR_ICT");
    EXPECT_FALSE(record->data());
}

TEST(DicomFileCompressed, BrokenJpeg2000GivesNoRecordAndOneLine)
{
    TempDir dir;
    DcmFileFormat file;
    j2k::Header header;
    header.rows = header.columns = 8;
    j2k::fillDataset(*file.getDataset(), header, {j2k::Bytes(64, 0x5A)});
    ASSERT_TRUE(file.saveFile((dir / "garbage.dcm").c_str(), EXS_JPEG2000LosslessOnly).good());
    // Capturing starts after the file is written, so the count below covers the read alone.
    LogCapture capture;
    std::string failure;
    EXPECT_FALSE(VLDicomFile::initWithDCMFile3((dir / "garbage.dcm").string(), &failure));
    // Searching backwards from position 0 can only match at the start, so this checks the prefix
    // and leaves the rest of the reason free.
    EXPECT_EQ(failure.rfind("Pixel Data is still compressed (JPEG 2000 (Lossless only))", 0), 0u) << failure;
    EXPECT_EQ(capture.countContaining("refused"), 1u);
}
