/*
 * Builds a DICOM dataset in memory and saves it as a file holding several frames. The single-frame
 * image fills the dataset first, so the frame count and, for an enhanced object, the SOP class
 * written afterwards replace what it put there. Geometry shared by all frames goes into one shared
 * item, positions into one item per frame. Compression comes last, just before saving, and a
 * failure there or in the saving throws.
 */
#include "MultiFrameFixture.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcrleerg.h>
#include <dcmtk/dcmdata/dcuid.h>
#include <dcmtk/dcmjpls/djencode.h>

#include <cstdio>
#include <stdexcept>

namespace {

std::string triple(const std::array<double, 3> &values)
{
    // Six significant digits per number, joined by the DICOM value separator: -10, -20, 30 becomes
    // "-10\-20\30".
    char text[96];
    std::snprintf(text, sizeof text, "%.6g\\%.6g\\%.6g", values[0], values[1], values[2]);
    return text;
}

// A functional group: a sequence of one item holding the given texts.
void putGroup(DcmItem &groups, const DcmTagKey &sequence, const std::vector<std::pair<DcmTagKey, std::string>> &texts)
{
    DcmItem *item = nullptr;
    // Item 0 is created if absent and reused otherwise, so a second call for the same sequence
    // adds to the same item.
    if (groups.findOrCreateSequenceItem(sequence, item, 0).bad() || !item)
        throw std::runtime_error("cannot write a functional group");
    for (const auto &[tag, value] : texts)
        item->putAndInsertString(tag, value.c_str());
}

void encode(DcmDataset &dataset, E_TransferSyntax xfer)
{
    // The encoder must be registered before chooseRepresentation can use it. Any other transfer
    // syntax returns here, leaving the frames as they are.
    if (xfer == EXS_RLELossless)
        DcmRLEEncoderRegistration::registerCodecs();
    else if (xfer == EXS_JPEGLSLossless)
        DJLSEncoderRegistration::registerCodecs();
    else
        return;
    if (dataset.chooseRepresentation(xfer, nullptr).bad() || !dataset.canWriteXfer(xfer))
        throw std::runtime_error("cannot encode the fixture's frames");
}

} // namespace

void MultiFrameFixture::save(const std::filesystem::path &path) const
{
    DcmFileFormat file;
    DcmDataset &dataset = *file.getDataset();
    image.fill(dataset);
    dataset.putAndInsertString(DCM_NumberOfFrames, numberOfFrames.value_or(std::to_string(frames)).c_str());
    if (enhanced) {
        dataset.putAndInsertString(DCM_SOPClassUID, UID_EnhancedCTImageStorage);
        DcmItem *shared = nullptr;
        dataset.findOrCreateSequenceItem(DCM_SharedFunctionalGroupsSequence, shared, 0);
        putGroup(*shared, DCM_PlaneOrientationSequence, {{DCM_ImageOrientationPatient, orientation}});
        putGroup(*shared, DCM_PixelMeasuresSequence,
                 {{DCM_PixelSpacing, pixelSpacing}, {DCM_SliceThickness, sliceThickness}});
        if (rescale)
            putGroup(*shared, DCM_PixelValueTransformationSequence,
                     {{DCM_RescaleSlope, (*rescale)[0]}, {DCM_RescaleIntercept, (*rescale)[1]},
                      {DCM_RescaleType, "HU"}});
        // Runs over the true frame count, whatever text numberOfFrames states. Frame 0 becomes
        // item 0 with in-stack position 1; frames beyond the end of positions get no Plane
        // Position Sequence.
        for (size_t frame = 0; frame < frames; ++frame) {
            DcmItem *perFrame = nullptr;
            dataset.findOrCreateSequenceItem(DCM_PerFrameFunctionalGroupsSequence, perFrame,
                                             static_cast<signed long>(frame));
            putGroup(*perFrame, DCM_FrameContentSequence, {{DCM_InStackPositionNumber, std::to_string(frame + 1)}});
            if (frame < positions.size() && positions[frame])
                putGroup(*perFrame, DCM_PlanePositionSequence, {{DCM_ImagePositionPatient, triple(*positions[frame])}});
        }
    }
    encode(dataset, xfer);
    const OFCondition status = file.saveFile(path.c_str(), xfer);
    if (status.bad())
        throw std::runtime_error(std::string("cannot write multi-frame fixture: ") + status.text());
}

MultiFrameFixture MultiFrameFixture::constant(uint16_t rows, uint16_t columns, const std::vector<uint16_t> &values)
{
    MultiFrameFixture fixture;
    fixture.image = DicomFixture::ramp(rows, columns);
    fixture.frames = values.size();
    // Widened before multiplying, since the product of two 16-bit sizes can overflow int. Values
    // {7, 9} at 4 x 4 give sixteen 7s, then sixteen 9s, in place of the ramp's words.
    const size_t pixels = size_t{rows} * columns;
    fixture.image.words.clear();
    for (const uint16_t value : values)
        fixture.image.words.insert(fixture.image.words.end(), pixels, value);
    return fixture;
}
