/*
 * Builds a PET series slice by slice and writes one DICOM file for each. save gives fill a new
 * data set per slice; fill collects the text attributes, has putTexts apply the caller's
 * replacements and omissions, then adds the integer image attributes, the tracer's item and the
 * pixels from stored. Study and series UIDs are constants while the instance UID is generated on
 * each fill, so the slices form one series. expectedFactor works from the constants alone and does
 * not follow texts or drugTexts.
 */
#include "PetFixture.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcuid.h>

#include <cmath>
#include <cstdio>
#include <stdexcept>

namespace {

void putTexts(DcmItem &item, const std::map<DcmTagKey, std::string> &defaults,
              const std::map<DcmTagKey, std::string> &replaced, const std::set<DcmTagKey> &omit)
{
    // Replacements go into a copy of the defaults, so they override a default or add a tag that
    // has none. Omission is tested last and wins over a replacement. The map runs in ascending tag
    // order, which puts a private creator before the values of its block.
    std::map<DcmTagKey, std::string> texts = defaults;
    for (const auto &[tag, value] : replaced)
        texts[tag] = value;
    for (const auto &[tag, value] : texts) {
        if (omit.count(tag))
            continue;
        // A private element takes the VR of what it holds: the block's creator, or a number.
        if (tag.getGroup() % 2 == 1) {
            const DcmTag typed(tag, tag.getElement() <= 0x00FF ? EVR_LO : EVR_DS);
            item.putAndInsertString(typed, value.c_str(), static_cast<Uint32>(value.size()));
        } else {
            item.putAndInsertString(tag, value.c_str(), static_cast<Uint32>(value.size()));
        }
    }
}

} // namespace

uint16_t PetFixture::stored(size_t x, size_t y, size_t z) const
{
    // Without a sample function voxel (3, 2, 1) gives 100 * 2 + 10 * 2 + 3 = 223, so swapped axes
    // change the value.
    return sample ? sample(x, y, z) : static_cast<uint16_t>(100 * (z + 1) + 10 * y + x);
}

void PetFixture::fill(DcmDataset &dataset, size_t z) const
{
    char uid[100];
    // Slice 2 at a spacing of 2.0 gets "0\0\4.000000", as to_string writes six decimals.
    const std::string position = "0\\0\\" + std::to_string(double(z) * spacing);
    const std::string pixelSpacing = std::to_string(spacing) + "\\" + std::to_string(spacing);
    const std::map<DcmTagKey, std::string> defaults{
        {DCM_SOPClassUID, UID_PositronEmissionTomographyImageStorage},
        {DCM_SOPInstanceUID, dcmGenerateUniqueIdentifier(uid, SITE_INSTANCE_UID_ROOT)},
        {DCM_StudyInstanceUID, study},
        {DCM_SeriesInstanceUID, series},
        {DCM_Modality, "PT"},
        {DCM_SeriesNumber, "1"},
        {DCM_InstanceNumber, std::to_string(z + 1)},
        {DCM_SeriesDate, "20240305"},
        {DCM_SeriesTime, "100000"},
        {DCM_AcquisitionDate, "20240305"},
        {DCM_AcquisitionTime, "100000"},
        {DCM_Units, "BQML"},
        {DCM_CorrectedImage, "NORM\\DTIM\\ATTN\\SCAT\\DECY"},
        {DCM_DecayCorrection, "START"},
        {DCM_PatientWeight, "70"},
        {DCM_PatientSize, "1.75"},
        {DCM_PatientSex, "M"},
        {DCM_ImagePositionPatient, position},
        {DCM_ImageOrientationPatient, "1\\0\\0\\0\\1\\0"},
        {DCM_PixelSpacing, pixelSpacing},
        {DCM_SliceThickness, std::to_string(spacing)},
        {DCM_RescaleSlope, std::to_string(slope)},
        {DCM_RescaleIntercept, "0"},
        {DCM_PhotometricInterpretation, "MONOCHROME2"},
    };
    putTexts(dataset, defaults, texts, omit);
    dataset.putAndInsertUint16(DCM_Rows, rows);
    dataset.putAndInsertUint16(DCM_Columns, columns);
    dataset.putAndInsertUint16(DCM_SamplesPerPixel, 1);
    dataset.putAndInsertUint16(DCM_BitsAllocated, 16);
    dataset.putAndInsertUint16(DCM_BitsStored, 16);
    dataset.putAndInsertUint16(DCM_HighBit, 15);
    dataset.putAndInsertUint16(DCM_PixelRepresentation, 0);
    // Omitting the sequence's own tag drops the whole item, and drugTexts then has no effect.
    if (!omit.count(DCM_RadiopharmaceuticalInformationSequence)) {
        DcmItem *drug = nullptr;
        dataset.findOrCreateSequenceItem(DCM_RadiopharmaceuticalInformationSequence, drug, 0);
        // These texts, and the weight of 70 above, repeat dose, halfLife and weight. They must
        // change together, or expectedFactor no longer matches the files.
        const std::map<DcmTagKey, std::string> drugDefaults{
            {DCM_RadiopharmaceuticalStartTime, "090000"},
            {DCM_RadionuclideTotalDose, "370000000"},
            {DCM_RadionuclideHalfLife, "6586.2"},
        };
        putTexts(*drug, drugDefaults, drugTexts, omit);
    }
    // Row by row, x fastest: with 4 columns, (3, 2) goes to word 11.
    std::vector<uint16_t> words(size_t(rows) * columns);
    for (size_t y = 0; y < rows; ++y)
        for (size_t x = 0; x < columns; ++x)
            words[y * columns + x] = stored(x, y, z);
    dataset.putAndInsertUint16Array(DCM_PixelData, words.data(), static_cast<unsigned long>(words.size()));
}

std::vector<std::filesystem::path> PetFixture::save(const std::filesystem::path &folder) const
{
    std::filesystem::create_directories(folder);
    std::vector<std::filesystem::path> paths;
    for (size_t z = 0; z < slices; ++z) {
        char name[32];
        std::snprintf(name, sizeof name, "pet%03zu.dcm", z);
        DcmFileFormat file;
        fill(*file.getDataset(), z);
        const std::filesystem::path path = folder / name;
        // A failed write throws at once; slices already written stay in the folder.
        const OFCondition status = file.saveFile(path.c_str(), EXS_LittleEndianExplicit);
        if (status.bad())
            throw std::runtime_error(std::string("cannot write PET fixture: ") + status.text());
        paths.push_back(path);
    }
    return paths;
}

// With the constants the dose decays by 2^(-0.5466), about 0.6846, and the factor is about
// 2.763e-4.
double PetFixture::expectedFactor() { return weight * 1000.0 / (dose * std::exp2(-3600.0 / halfLife)); }
