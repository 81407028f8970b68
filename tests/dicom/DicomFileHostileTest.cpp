// Crafted files: compressed frames whose image attributes promise far more
// than the data holds, frame counts the data cannot hold, frames above the
// size limit, and a read that runs out of memory. Each is refused before
// anything of the promised size is allocated; reads that could take the
// machine's memory run in a child process under an address-space limit.

#include "AddressSpaceLimit.h"
#include "CompressedFixture.h"
#include "DicomFixture.h"
#include "J2KFixture.h"
#include "LogCapture.h"
#include "TempDir.h"
#include "VLDicomFile.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcpixel.h>
#include <dcmtk/dcmdata/dcpixseq.h>
#include <dcmtk/dcmdata/dcpxitem.h>
#include <dcmtk/dcmdata/dcrleerg.h>
#include <dcmtk/dcmdata/dcrlerp.h>
#include <dcmtk/dcmjpeg/djencode.h>
#include <dcmtk/dcmjpeg/djrplol.h>
#include <dcmtk/dcmjpls/djencode.h>
#include <dcmtk/dcmjpls/djrparam.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

constexpr uint64_t oneGiB = uint64_t(1) << 30;

// Rewrites attributes of a compressed file, leaving its pixel data as encoded.
void rewrite(const std::filesystem::path &path, uint16_t rows, uint16_t columns, const char *numberOfFrames = nullptr)
{
    DcmFileFormat file;
    ASSERT_TRUE(file.loadFile(path.c_str()).good());
    DcmDataset &dataset = *file.getDataset();
    const E_TransferSyntax xfer = dataset.getOriginalXfer();
    dataset.putAndInsertUint16(DCM_Rows, rows);
    dataset.putAndInsertUint16(DCM_Columns, columns);
    if (numberOfFrames)
        dataset.putAndInsertString(DCM_NumberOfFrames, numberOfFrames);
    ASSERT_TRUE(file.saveFile(path.c_str(), xfer).good());
}

DicomFixture smallImage(uint16_t bitsAllocated)
{
    DicomFixture fixture = DicomFixture::ramp(16, 16);
    if (bitsAllocated == 8) {
        fixture.words.clear();
        fixture.bitsAllocated = fixture.bitsStored = 8;
        fixture.highBit = 7;
        fixture.bytes.resize(256);
        for (size_t i = 0; i < fixture.bytes.size(); ++i)
            fixture.bytes[i] = static_cast<uint8_t>(i);
    }
    return fixture;
}

// Reads the file expecting a refusal whose reason holds `reason`, with one
// log line. 0 when so; the other codes tell what happened instead.
int expectRefused(const std::filesystem::path &path, const std::string &reason)
{
    LogCapture capture;
    std::string failure;
    if (VLDicomFile::initWithDCMFile3(path.string(), &failure))
        return 1;
    if (failure.find(reason) == std::string::npos) {
        std::fprintf(stderr, "refused for another reason: %s\n", failure.c_str());
        return 2;
    }
    return capture.countContaining("refused") == 1 ? 0 : 3;
}

// The read, under a 1 GiB address-space limit where the build allows one.
int refusedWithinOneGiB(const std::filesystem::path &path, const std::string &reason)
{
    if (!AddressSpaceLimit::available())
        return expectRefused(path, reason);
    return AddressSpaceLimit::runInChild(oneGiB, [&] { return expectRefused(path, reason); });
}

// Lifts the frame limit for a test, so that the frame header alone must stop a bomb.
class FrameLimitSetting {
public:
    explicit FrameLimitSetting(const char *value) { setenv("VLVIEW_MAX_FRAME_BYTES", value, 1); }
    ~FrameLimitSetting() { unsetenv("VLVIEW_MAX_FRAME_BYTES"); }
};

TEST(DicomFileHostile, CompressedFramesSmallerThanTheirAttributesAreRefused)
{
    TempDir dir;
    const FrameLimitSetting unlimited("1000000000000");
    const DJ_RPLossless jpegLossless;
    const DJLSRepresentationParameter jpegLs;
    const DcmRLERepresentationParameter rle;
    const struct {
        const char *name;
        E_TransferSyntax xfer;
        const DcmRepresentationParameter *parameter;
        uint16_t bitsAllocated;
        uint16_t size;
        const char *reason;
    } cases[] = {
        {"jpeg", EXS_JPEGProcess14SV1, &jpegLossless, 8, 65535, "the compressed frame is 16 x 16 x 1"},
        {"jpegls", EXS_JPEGLSLossless, &jpegLs, 16, 46340, "the compressed frame is 16 x 16 x 1"},
        {"rle", EXS_RLELossless, &rle, 16, 46340, "RLE segment 1 of"},
        {"j2k", EXS_JPEG2000LosslessOnly, nullptr, 8, 65535, "the compressed frame is 16 x 16 x 1"},
    };
    for (const auto &c : cases) {
        const auto path = dir / (std::string(c.name) + ".dcm");
        if (c.xfer == EXS_JPEG2000LosslessOnly)
            j2k::saveAsJ2K(smallImage(c.bitsAllocated), path);
        else
            saveCompressed(smallImage(c.bitsAllocated), c.xfer, c.parameter, path);
        ASSERT_TRUE(VLDicomFile::initWithDCMFile3(path.string())) << c.name;
        rewrite(path, c.size, c.size);
        EXPECT_EQ(refusedWithinOneGiB(path, c.reason), 0) << c.name;
    }
}

TEST(DicomFileHostile, MoreFramesThanFragmentsAreRefused)
{
    TempDir dir;
    const DJLSRepresentationParameter jpegLs;
    saveCompressed(smallImage(16), EXS_JPEGLSLossless, &jpegLs, dir / "jpegls.dcm");
    rewrite(dir / "jpegls.dcm", 16, 16, "65535");
    j2k::saveAsJ2K(smallImage(16), dir / "j2k.dcm");
    rewrite(dir / "j2k.dcm", 16, 16, "65535");
    for (const char *name : {"jpegls.dcm", "j2k.dcm"})
        EXPECT_EQ(refusedWithinOneGiB(dir / name, "Number of Frames is 65535 but Pixel Data holds only 1 fragment"), 0)
            << name;
}

TEST(DicomFileHostile, OnlyTheFirstFrameIsDecoded)
{
    // The second frame is no codestream at all: decoding every frame fails,
    // decoding the first one only does not.
    TempDir dir;
    const DicomFixture fixture = smallImage(16);
    j2k::Image image;
    image.width = image.height = 16;
    image.precision = 16;
    image.planes.push_back(j2k::Image::plane(16, 16, [](uint32_t x, uint32_t y) { return int32_t(16 * y + x); }));
    j2k::Header header = j2k::Header::of(image);
    header.numberOfFrames = "2";
    DcmFileFormat file;
    j2k::fillDataset(*file.getDataset(), header, {j2k::encode(image), j2k::Bytes(64, 0x5A)});
    ASSERT_TRUE(file.saveFile((dir / "two.dcm").c_str(), EXS_JPEG2000LosslessOnly).good());
    auto record = VLDicomFile::initWithDCMFile3((dir / "two.dcm").string());
    ASSERT_TRUE(record);
    ASSERT_EQ(record->data()->size(), 512u);
    EXPECT_EQ(std::memcmp(record->data()->data(), fixture.words.data(), 512), 0);
}

TEST(DicomFileHostile, AFrameHeaderAfterLongMarkerSegmentsIsFound)
{
    // A JPEG frame whose header follows 6 KB of application segments: well
    // formed, and read as such.
    TempDir dir;
    const DicomFixture fixture = smallImage(16);
    const DJ_RPLossless jpegLossless;
    registerEncoders();
    DcmDataset encoded;
    fixture.fill(encoded);
    ASSERT_TRUE(encoded.chooseRepresentation(EXS_JPEGProcess14SV1, &jpegLossless).good());
    DcmElement *element = nullptr;
    DcmPixelSequence *sequence = nullptr;
    DcmPixelItem *item = nullptr;
    Uint8 *bytes = nullptr;
    ASSERT_TRUE(encoded.findAndGetElement(DCM_PixelData, element).good());
    ASSERT_TRUE(static_cast<DcmPixelData *>(element)->getEncapsulatedRepresentation(EXS_JPEGProcess14SV1, &jpegLossless,
                                                                                     sequence).good());
    ASSERT_TRUE(sequence->getItem(item, 1).good() && item->getUint8Array(bytes).good());
    j2k::Bytes codestream(bytes, bytes + item->getLength());
    for (int segment = 0; segment < 2; ++segment) {
        j2k::Bytes application = {0xFF, 0xE9, 0x0B, 0xB8};  // 3000 bytes with the length
        application.resize(3000 + 2, 0x20);
        codestream.insert(codestream.begin() + 2, application.begin(), application.end());
    }
    j2k::Header header;
    header.rows = header.columns = 16;
    DcmFileFormat file;
    j2k::fillDataset(*file.getDataset(), header, {codestream}, 1, false, EXS_JPEGProcess14SV1);
    ASSERT_TRUE(file.saveFile((dir / "segments.dcm").c_str(), EXS_JPEGProcess14SV1).good());
    auto record = VLDicomFile::initWithDCMFile3((dir / "segments.dcm").string());
    ASSERT_TRUE(record);
    EXPECT_EQ(std::memcmp(record->data()->data(), fixture.words.data(), 512), 0);
}

TEST(DicomFileHostile, FramesAboveTheLimitAreRefused)
{
    TempDir dir;
    DicomFixture grey = DicomFixture::ramp(64, 64);  // 8192 bytes decoded and converted
    grey.save(dir / "grey.dcm");
    const DJLSRepresentationParameter jpegLs;
    saveCompressed(grey, EXS_JPEGLSLossless, &jpegLs, dir / "jpegls.dcm");
    const struct {
        const char *file;
        const char *limit;
        bool accepted;
    } cases[] = {
        {"grey.dcm", "8192", true},
        {"grey.dcm", "8191", false},
        {"jpegls.dcm", "8192", true},
        {"jpegls.dcm", "8191", false},
        {"jpegls.dcm", "not a number", true},
    };
    for (const auto &c : cases) {
        const FrameLimitSetting limit(c.limit);
        std::string failure;
        const bool accepted = VLDicomFile::initWithDCMFile3((dir / c.file).string(), &failure) != nullptr;
        EXPECT_EQ(accepted, c.accepted) << c.file << " " << c.limit;
        if (!c.accepted) {
            EXPECT_EQ(failure, "a frame of 64 x 64 pixels needs 8192 bytes, more than the limit of 8191 "
                               "(VLVIEW_MAX_FRAME_BYTES)");
        }
    }
}

TEST(DicomFileHostile, RunningOutOfMemoryEndsTheReadNotTheProcess)
{
    if (!AddressSpaceLimit::available())
        GTEST_SKIP() << "no address-space limit in sanitizer builds";
    // A 32 MB patient name fits into the limit once, not twice.
    TempDir dir;
    DicomFixture fixture;
    fixture.words = {1, 2, 3, 4};
    fixture.xfer = EXS_LittleEndianImplicit;
    fixture.texts[DCM_PatientName] = std::string(32 << 20, 'A');
    const auto path = dir / "big name.dcm";
    fixture.save(path);
    const int code = AddressSpaceLimit::runInChild(AddressSpaceLimit::currentBytes() + (48 << 20), [&] {
        LogCapture capture;
        std::string failure;
        if (VLDicomFile::initWithDCMFile3(path.string(), &failure))
            return 1;
        const std::string expected = "not enough memory to load " + path.string();
        return failure == expected && capture.count(expected) == 1 ? 0 : 2;
    });
    EXPECT_EQ(code, 0);
}

} // namespace
