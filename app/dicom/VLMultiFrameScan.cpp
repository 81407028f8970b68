/*
 * Checks that a file's pixel data can hold its frames, then makes one record per frame. expand
 * opens the file again, runs checkPixelData and only then calls framesOf, which copies the file's
 * record for each frame and lays the frame's own geometry over it. placeFrames comes last because
 * it compares the positions of all frames. Whether a frame keeps a position is what tells spatial
 * frames from those in file order.
 */
#include "VLMultiFrameScan.h"

#include "VLDimensionValues.h"
#include "VLFrameGroups.h"
#include "VLLog.h"
#include "VLPixelSyntax.h"
#include "VLRegularFile.h"

#include <dcmtk/dcmdata/dcdatset.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcpixel.h>
#include <dcmtk/dcmdata/dcpixseq.h>
#include <dcmtk/dcmdata/dcxfer.h>

#include <algorithm>
#include <cmath>

namespace {

// Values longer than this stay on disk: the pixel data is only measured.
constexpr Uint32 readLengthLimit = 4096;
// Frames whose positions differ by less than this (mm) share one plane.
constexpr double samePosition = 1e-3;

// Reads N values of one tag, all or nothing: a single missing value discards the rest, so callers
// never see a half-filled array. A null item gives nothing, which lets the result of
// VLFrameGroups::find be passed in unchecked.
template <size_t N>
std::optional<std::array<double, N>> numbers(DcmItem *item, const DcmTagKey &tag)
{
    if (!item)
        return std::nullopt;
    std::array<double, N> values{};
    for (size_t i = 0; i < N; ++i) {
        Float64 value = 0;
        if (item->findAndGetFloat64(tag, value, static_cast<unsigned long>(i)).bad())
            return std::nullopt;
        values[i] = value;
    }
    return values;
}

template <typename Value>
void overrideWith(std::optional<Value> &kept, const std::optional<Value> &found)
{
    if (found)
        kept = found;
}

// An enhanced frame's geometry from its groups; what the groups lack keeps
// the value the file's top level gave (orientation, spacing), except the
// position, which a frame must have of its own.
void readFrameGeometry(DcmItem &dataset, uint32_t frame, VLHeaderRecord &record)
{
    record.position = numbers<3>(VLFrameGroups::find(dataset, frame, DCM_PlanePositionSequence),
                                 DCM_ImagePositionPatient);
    overrideWith(record.orientation, numbers<6>(VLFrameGroups::find(dataset, frame, DCM_PlaneOrientationSequence),
                                                DCM_ImageOrientationPatient));
    DcmItem *measures = VLFrameGroups::find(dataset, frame, DCM_PixelMeasuresSequence);
    overrideWith(record.pixelSpacing, numbers<2>(measures, DCM_PixelSpacing));
    // Not passed to overrideWith because numbers returns an array of one, while the record holds a
    // plain number.
    if (const auto between = numbers<1>(measures, DCM_SpacingBetweenSlices))
        record.spacingBetweenSlices = (*between)[0];
}

// Each frame must have a position, as it is dereferenced here; placeFrames makes sure of that
// first. Frames are compared with the first one, axis by axis: z values 0 and 0.0005 share a
// plane, 0 and 3 do not.
bool onePosition(const std::vector<VLHeaderRecord> &frames)
{
    const std::array<double, 3> &first = *frames.front().position;
    return std::all_of(frames.begin(), frames.end(), [&first](const VLHeaderRecord &frame) {
        const std::array<double, 3> &p = *frame.position;
        return std::fabs(p[0] - first[0]) < samePosition && std::fabs(p[1] - first[1]) < samePosition &&
               std::fabs(p[2] - first[2]) < samePosition;
    });
}

std::string encapsulatedShortfall(DcmElement &element, E_TransferSyntax stored, uint64_t frames)
{
    DcmPixelSequence *sequence = nullptr;
    // The type test must come first, since the cast below it is unchecked.
    if (element.ident() != EVR_PixelData ||
        static_cast<DcmPixelData &>(element).getEncapsulatedRepresentation(stored, nullptr, sequence).bad() ||
        !sequence)
        return "its compressed Pixel Data cannot be read";
    const unsigned long items = sequence->card();
    // The first item of the pixel sequence is the offset table, not image data, so 11 items mean
    // 10 fragments.
    const uint64_t fragments = items > 0 ? items - 1 : 0;
    // A frame takes at least one fragment but may take several, so this is a lower bound: 12
    // frames in 10 fragments are refused, while 10 frames in 12 pass.
    if (frames > fragments)
        return "Number of Frames is " + std::to_string(frames) + " but Pixel Data holds only " +
               std::to_string(fragments) + " compressed fragments";
    return {};
}

std::string nativeShortfall(DcmElement &element, const VLHeaderRecord &file)
{
    if (file.bitsAllocated == 0)
        return "no Bits Allocated";
    uint64_t frameBits = 0, totalBits = 0;
    const uint64_t frames = static_cast<uint64_t>(file.numberOfFrames);
    // Sizes are counted in bits, so frames of 1 bit per pixel need no rounding. 512 x 512 pixels
    // of 16 bits are 4194304 bits a frame, and 10 such frames need 5242880 bytes. The checked
    // multiplications keep a huge frame count from wrapping round to a small total that would
    // pass.
    if (__builtin_mul_overflow(uint64_t(file.rows) * file.columns * file.samplesPerPixel, file.bitsAllocated,
                               &frameBits) ||
        __builtin_mul_overflow(frameBits, frames, &totalBits))
        return "Number of Frames is " + std::to_string(frames) + ": the frames' size overflows";
    const uint64_t held = uint64_t(element.getLength()) * 8;
    // Being short means totalBits is above 0, so frameBits is too and the division in the message
    // is defined.
    if (held < totalBits)
        return "Number of Frames is " + std::to_string(frames) + " but Pixel Data (" +
               std::to_string(element.getLength()) + " bytes) holds only " + std::to_string(held / frameBits) +
               " frames of " + std::to_string(file.columns) + " x " + std::to_string(file.rows);
    return {};
}

} // namespace

bool VLMultiFrameScan::expand(const VLHeaderRecord &file, std::vector<VLHeaderRecord> &frames, std::string *failure)
{
    // Read again, this time past Pixel Data so its length (or its fragments)
    // is known; the value itself stays on disk.
    const VLRegularFile checked(file.path);
    if (!checked.good()) {
        if (failure)
            *failure = "cannot be read: " + checked.error();
        return false;
    }
    // Declared after checked, so it is destroyed first: values left on disk are read later through
    // the name that checked provides.
    DcmFileFormat format;
    const OFCondition status = format.loadFile(checked.reopenName().c_str(), EXS_Unknown, EGL_noChange,
                                               readLengthLimit, ERM_autoDetect);
    if (status.bad()) {
        if (failure)
            *failure = "cannot be read as DICOM (" + std::string(status.text()) + ")";
        return false;
    }
    DcmDataset &dataset = *format.getDataset();
    const std::string refused = checkPixelData(dataset, VLPixelSyntax::uid(dataset, format.getMetaInfo()), file);
    if (!refused.empty()) {
        if (failure)
            *failure = refused;
        return false;
    }
    // Assigned only after every check has passed; on a refusal the caller's vector is left as it
    // was.
    frames = framesOf(dataset, file);
    return true;
}

std::string VLMultiFrameScan::checkPixelData(DcmDataset &dataset, const std::string &syntax, const VLHeaderRecord &file)
{
    DcmElement *element = nullptr;
    if (dataset.findAndGetElement(DCM_PixelData, element).bad() || !element)
        return "no Pixel Data";
    const uint64_t frames = static_cast<uint64_t>(std::max<int64_t>(file.numberOfFrames, 1));
    // The fragments are filed under the syntax DCMTK read the dataset in.
    const E_TransferSyntax stored = dataset.getOriginalXfer();
    if (VLPixelSyntax::isEncapsulated(syntax))
        return encapsulatedShortfall(*element, stored, frames);
    return nativeShortfall(*element, file);
}

std::vector<VLHeaderRecord> VLMultiFrameScan::framesOf(DcmItem &dataset, const VLHeaderRecord &file)
{
    const bool enhanced = VLFrameGroups::hasPerFrameGroups(dataset);
    std::vector<VLHeaderRecord> frames;
    // The count comes from the file, so expand has it checked against the pixel data before memory
    // is reserved for it.
    frames.reserve(static_cast<size_t>(file.numberOfFrames));
    for (int64_t frame = 0; frame < file.numberOfFrames; ++frame) {
        VLHeaderRecord record = file;
        record.frame = static_cast<uint32_t>(frame);
        if (enhanced) {
            readFrameGeometry(dataset, record.frame, record);
            VLDimensionValues::readFrame(dataset, record.frame, record);
        } else
            record.position.reset(); // the top level's one position would pile every frame into one plane
        frames.push_back(std::move(record));
    }
    placeFrames(frames, enhanced);
    return frames;
}

// Decides between a volume in space and a stack of frames in file order.
void VLMultiFrameScan::placeFrames(std::vector<VLHeaderRecord> &frames, bool enhanced)
{
    if (!enhanced)
        return;
    const size_t positioned = static_cast<size_t>(std::count_if(
        frames.begin(), frames.end(), [](const VLHeaderRecord &frame) { return frame.position.has_value(); }));
    // Needs at least one frame. The pointer belongs to the first record and stays valid because
    // only positions are changed below.
    const char *path = frames.front().path.c_str();
    if (positioned == 0)
        return;
    // With positions on 8 of 10 frames the warning reports 2 of 10, and the function returns
    // before onePosition could dereference a missing one.
    if (positioned < frames.size()) {
        vlWarn("%s: %zu of its %zu frames have no Plane Position; its frames follow their order in the file.", path,
               frames.size() - positioned, frames.size());
        return;
    }
    if (onePosition(frames)) {
        vlWarn("%s: all %zu frames lie in one plane; they are shown as frames in file order.", path, frames.size());
        // Clearing the positions is what marks the frames as a file-order stack; left in place,
        // they would all claim the same spot.
        for (VLHeaderRecord &frame : frames)
            frame.position.reset();
    }
}
