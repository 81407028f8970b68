/*
 * Turns the fixture's fields into a DCMTK dataset and writes it as a DICOM file. The two factories
 * return fixtures that a test can still change, save() calls fill() on a new file's dataset, and
 * fill() can also be called alone by code that adds elements of its own before saving. Nothing
 * checks that the fields agree with each other, so a test can describe an inconsistent image.
 */
#include "DicomFixture.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcuid.h>

#include <stdexcept>

namespace {

void putUint16(DcmDataset &dataset, const std::set<DcmTagKey> &omit, const DcmTagKey &tag, uint16_t value)
{
    if (!omit.count(tag))
        dataset.putAndInsertUint16(tag, value);
}

} // namespace

void DicomFixture::fill(DcmDataset &dataset) const
{
    char uid[100];
    dataset.putAndInsertString(DCM_SOPClassUID, UID_CTImageStorage);
    // Generated anew on each call, so one fixture saved twice gives two different instances unless
    // texts sets this attribute.
    dataset.putAndInsertString(DCM_SOPInstanceUID, dcmGenerateUniqueIdentifier(uid, SITE_INSTANCE_UID_ROOT));
    putUint16(dataset, omit, DCM_Rows, rows);
    putUint16(dataset, omit, DCM_Columns, columns);
    putUint16(dataset, omit, DCM_BitsAllocated, bitsAllocated);
    putUint16(dataset, omit, DCM_BitsStored, bitsStored);
    putUint16(dataset, omit, DCM_HighBit, highBit);
    putUint16(dataset, omit, DCM_PixelRepresentation, pixelRepresentation);
    putUint16(dataset, omit, DCM_SamplesPerPixel, samplesPerPixel);
    if (!omit.count(DCM_PhotometricInterpretation))
        dataset.putAndInsertString(DCM_PhotometricInterpretation, photometric.c_str());
    // Coming after the fixed attributes, a text replaces the value written above for the same tag.
    // The omit set is not consulted here: a tag in both texts and omit is still written.
    for (const auto &[tag, value] : texts)
        dataset.putAndInsertString(tag, value.c_str(), static_cast<Uint32>(value.size()));
    if (omit.count(DCM_PixelData))
        return;
    // Words win when both vectors are filled, whatever bitsAllocated says.
    if (!words.empty())
        dataset.putAndInsertUint16Array(DCM_PixelData, words.data(), static_cast<unsigned long>(words.size()));
    else
        dataset.putAndInsertUint8Array(DCM_PixelData, bytes.data(), static_cast<unsigned long>(bytes.size()));
}

void DicomFixture::save(const std::filesystem::path &path) const
{
    DcmFileFormat file;
    fill(*file.getDataset());
    const OFCondition status = file.saveFile(path.c_str(), xfer);
    if (status.bad())
        throw std::runtime_error(std::string("cannot write fixture: ") + status.text());
}

DicomFixture DicomFixture::ramp(uint16_t rows, uint16_t columns)
{
    DicomFixture fixture;
    fixture.rows = rows;
    fixture.columns = columns;
    fixture.texts[DCM_Modality] = "CT";
    fixture.words.resize(static_cast<size_t>(rows) * columns);
    // Samples wrap to 0 after 65535, so they are unique only up to 65536 pixels, such as 256 ×
    // 256.
    for (size_t i = 0; i < fixture.words.size(); ++i)
        fixture.words[i] = static_cast<uint16_t>(i);
    return fixture;
}

DicomFixture DicomFixture::rgb(uint16_t rows, uint16_t columns)
{
    DicomFixture fixture;
    fixture.rows = rows;
    fixture.columns = columns;
    fixture.samplesPerPixel = 3;
    fixture.bitsAllocated = fixture.bitsStored = 8;
    // The high bit counts from 0, so it is one less than the bits stored.
    fixture.highBit = 7;
    fixture.photometric = "RGB";
    return fixture;
}
