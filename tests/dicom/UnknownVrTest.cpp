// Attributes that another tool rewrote with VR UN are read like their
// dictionary VR says.

#include "DicomFixture.h"
#include "TempDir.h"
#include "VLDicomFile.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcvrobow.h>
#include <gtest/gtest.h>

#include <cstring>

namespace {

// Replaces the attribute with a UN element holding the same value bytes.
void storeAsUnknown(DcmDataset &dataset, const DcmTagKey &key, const std::string &value)
{
    std::string bytes = value;
    // DICOM values have even length: the slope 2 is stored as a digit and a space, which the
    // reader has to tolerate.
    if (bytes.size() & 1)
        bytes.push_back(' ');
    dataset.findAndDeleteElement(key);
    // The dataset takes ownership once insert succeeds, so nothing deletes the element here.
    auto *element = new DcmOtherByteOtherWord(DcmTag(key, EVR_UN));
    element->putUint8Array(reinterpret_cast<const Uint8 *>(bytes.data()), static_cast<unsigned long>(bytes.size()));
    // A failed ASSERT in a helper leaves only the helper; the calling test goes on.
    ASSERT_TRUE(dataset.insert(element, true).good());
}

TEST(UnknownVr, AttributesStoredAsUnAreRead)
{
    TempDir dir;
    DicomFixture fixture = DicomFixture::ramp(2, 2);
    DcmFileFormat file;
    DcmDataset &dataset = *file.getDataset();
    fixture.fill(dataset);
    storeAsUnknown(dataset, DCM_InstanceNumber, "17");
    storeAsUnknown(dataset, DCM_RescaleSlope, "2");
    storeAsUnknown(dataset, DCM_RescaleIntercept, "-100");
    storeAsUnknown(dataset, DCM_PixelSpacing, "0.5\\0.75");
    storeAsUnknown(dataset, DCM_SpacingBetweenSlices, "3");
    storeAsUnknown(dataset, DCM_WindowCenter, "40");
    storeAsUnknown(dataset, DCM_WindowWidth, "400");
    // Pixel Representation is a binary 16-bit number, not text, so it bypasses storeAsUnknown: the
    // character 0 padded with a space would read as 0x2030, not 0.
    const Uint16 unsignedPixels = 0;
    DcmOtherByteOtherWord *pixelRepresentation = new DcmOtherByteOtherWord(DcmTag(DCM_PixelRepresentation, EVR_UN));
    pixelRepresentation->putUint8Array(reinterpret_cast<const Uint8 *>(&unsignedPixels), 2);
    dataset.insert(pixelRepresentation, true);
    // Explicit syntax writes the VR beside each tag; implicit syntax would drop the UN this test
    // is about.
    ASSERT_TRUE(file.saveFile((dir / "un.dcm").c_str(), EXS_LittleEndianExplicit).good());

    auto record = VLDicomFile::initWithDCMFile3((dir / "un.dcm").string());
    ASSERT_TRUE(record);
    EXPECT_EQ(record->instanceNumber(), "17");
    // Pixel Spacing is row spacing (y), then column spacing (x).
    EXPECT_FLOAT_EQ(record->cellSpaceX(), 0.75f);
    EXPECT_FLOAT_EQ(record->cellSpaceY(), 0.5f);
    EXPECT_FLOAT_EQ(record->cellSpaceZ(), 3.0f);
    EXPECT_FLOAT_EQ(record->wl(), 40.0f);
    EXPECT_FLOAT_EQ(record->ww(), 400.0f);
    std::vector<uint16_t> words(4);
    // Four samples of two bytes. The ramp 0, 1, 2, 3 times slope 2 plus intercept -100 gives -100,
    // -98, -96, -94, which shows that both rescale values were read.
    std::memcpy(words.data(), record->data()->data(), 8);
    EXPECT_EQ(words, (std::vector<uint16_t>{static_cast<uint16_t>(-100), static_cast<uint16_t>(-98),
                                            static_cast<uint16_t>(-96), static_cast<uint16_t>(-94)}));
}

} // namespace
