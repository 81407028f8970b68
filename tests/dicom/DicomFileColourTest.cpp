// Colour images stored plane after plane (Planar Configuration 1) give the
// same picture as the same image stored pixel by pixel: uncompressed in both
// byte orders, and through the RLE decoder, which hands back the layout the
// attribute states.

#include "DicomFixture.h"
#include "TempDir.h"
#include "VLDicomFile.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcrleerg.h>
#include <dcmtk/dcmdata/dcrlerp.h>
#include <gtest/gtest.h>

#include <mutex>

namespace {

constexpr uint16_t rows = 3;
constexpr uint16_t columns = 5;
constexpr size_t pixels = size_t(rows) * columns;

uint8_t sample(size_t pixel, size_t component) { return static_cast<uint8_t>(10 + pixel * 7 + component * 80); }

// Blue, green, red, alpha for every pixel: what the record must hold.
std::vector<uint8_t> expectedBgra()
{
    std::vector<uint8_t> bgra;
    for (size_t p = 0; p < pixels; ++p)
        bgra.insert(bgra.end(), {sample(p, 2), sample(p, 1), sample(p, 0), 255});
    return bgra;
}

void saveColour(const std::filesystem::path &path, bool planar, E_TransferSyntax xfer)
{
    DicomFixture fixture = DicomFixture::rgb(rows, columns);
    for (size_t i = 0; i < 3 * pixels; ++i)
        fixture.bytes.push_back(planar ? sample(i % pixels, i / pixels) : sample(i / 3, i % 3));
    fixture.bytes.push_back(0);  // even length
    DcmFileFormat file;
    fixture.fill(*file.getDataset());
    file.getDataset()->putAndInsertUint16(DCM_PlanarConfiguration, planar ? 1 : 0);
    if (xfer == EXS_RLELossless) {
        static std::once_flag once;
        std::call_once(once, [] { DcmRLEEncoderRegistration::registerCodecs(); });
        const DcmRLERepresentationParameter rle;
        ASSERT_TRUE(file.getDataset()->chooseRepresentation(xfer, &rle).good());
    }
    ASSERT_TRUE(file.saveFile(path.c_str(), xfer).good());
}

TEST(DicomFileColour, PlanesAndInterleavedSamplesGiveTheSamePicture)
{
    TempDir dir;
    const struct {
        const char *name;
        bool planar;
        E_TransferSyntax xfer;
    } cases[] = {
        {"interleaved", false, EXS_LittleEndianExplicit},
        {"planes", true, EXS_LittleEndianExplicit},
        {"planes, big endian", true, EXS_BigEndianExplicit},
        {"interleaved, big endian", false, EXS_BigEndianExplicit},
        {"planes, RLE", true, EXS_RLELossless},
        {"interleaved, RLE", false, EXS_RLELossless},
    };
    for (const auto &c : cases) {
        const auto path = dir / (std::string(c.name) + ".dcm");
        saveColour(path, c.planar, c.xfer);
        auto record = VLDicomFile::initWithDCMFile3(path.string());
        ASSERT_TRUE(record && record->data()) << c.name;
        EXPECT_EQ(std::vector<uint8_t>(record->data()->data(), record->data()->data() + record->data()->size()),
                  expectedBgra())
            << c.name;
    }
}

} // namespace
