/*
 * Turns an opened DICOM Segmentation into an overlay of one or more label volumes. The data passes
 * through fixed stages: the layout is checked against the bytes present, segments and frames are
 * described, frames without a place get one from their source images, the grid is computed, and
 * the frames are painted segment by segment into layers. Each stage relies on the checks of those
 * before it, so their order matters. A stage that fails ends the read with a VLFailure, and no
 * partial overlay is returned.
 */
#include "VLSegReader.h"

#include "VLLog.h"
#include "VLOpenedDicom.h"
#include "VLSegFrames.h"
#include "VLSegGrid.h"
#include "VLSegmentLayers.h"
#include "VLSegmentPalette.h"
#include "VLSourceImages.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcxfer.h>
#include <dcmtk/dcmdata/dcsequen.h>

#include <algorithm>
#include <map>
#include <optional>
#include <set>

namespace {

// What layoutOf has checked about the frames. pixelData points into the dataset and is valid only
// as long as that is.
struct Layout {
    uint32_t rows = 0;
    uint32_t columns = 0;
    uint32_t frames = 0;
    bool fractional = false;
    uint16_t maximumFraction = 255;
    DcmElement *pixelData = nullptr;
};

// A missing attribute and an empty one both give an empty string, so callers test only for
// emptiness.
std::string text(DcmItem &item, const DcmTagKey &tag)
{
    OFString value;
    return item.findAndGetOFString(tag, value).good() ? std::string(value.c_str()) : std::string();
}

VLResult<Layout> layoutOf(DcmDataset &dataset, uint64_t fileSize)
{
    Layout layout;
    const std::string type = text(dataset, DCM_SegmentationType);
    if (type != "BINARY" && type != "FRACTIONAL")
        return VLFailure{"its segmentation type \"" + type + "\" is neither BINARY nor FRACTIONAL"};
    layout.fractional = type == "FRACTIONAL";
    Uint16 rows = 0, columns = 0, bits = 0;
    dataset.findAndGetUint16(DCM_Rows, rows);
    dataset.findAndGetUint16(DCM_Columns, columns);
    dataset.findAndGetUint16(DCM_BitsAllocated, bits);
    Sint32 frames = 0;
    // A file that does not state the number of frames is taken to hold one; a stated number below
    // 1 is refused further down.
    if (dataset.findAndGetSint32(DCM_NumberOfFrames, frames).bad())
        frames = 1;
    if (rows == 0 || columns == 0)
        return VLFailure{"its frames have no rows or no columns"};
    if (frames < 1)
        return VLFailure{"it says it holds " + std::to_string(frames) + " frames"};
    // Binary frames hold one bit per pixel and fractional ones a byte; other depths are refused.
    if (bits != (layout.fractional ? 8 : 1))
        return VLFailure{"a " + type + " segmentation of " + std::to_string(bits) + " bits allocated"};
    layout.rows = rows;
    layout.columns = columns;
    layout.frames = uint32_t(frames);
    if (layout.fractional) {
        Uint16 maximum = 0;
        // When the attribute is missing, the default of 255 from Layout stays.
        if (dataset.findAndGetUint16(DCM_MaximumFractionalValue, maximum).good())
            layout.maximumFraction = maximum;
        if (layout.maximumFraction == 0)
            return VLFailure{"its Maximum Fractional Value is 0"};
    }
    if (dataset.findAndGetElement(DCM_PixelData, layout.pixelData).bad() || !layout.pixelData)
        return VLFailure{"it holds no Pixel Data"};
    const uint64_t bitsNeeded = uint64_t(rows) * columns * uint64_t(frames) * bits;
    // Rounded up to whole bytes after adding up the bits of all frames, since binary frames follow
    // one another without padding: two frames of 3 by 3 are 18 bits and need 3 bytes.
    const uint64_t bytesNeeded = (bitsNeeded + 7) / 8;
    const uint64_t length = layout.pixelData->getLength();
    if (DcmXfer(dataset.getOriginalXfer()).isEncapsulated() || length == DCM_UndefinedLength)
        return VLFailure{"its frames are compressed, which segmentations are not read in"};
    // The element's length is only what the file claims, so the need is also held against the size
    // on disk.
    if (bytesNeeded > length || bytesNeeded > fileSize)
        return VLFailure{std::to_string(frames) + " frames of " + std::to_string(columns) + " × " +
                         std::to_string(rows) + " need " + std::to_string(bytesNeeded) + " bytes of Pixel Data; it holds " +
                         std::to_string(length)};
    return layout;
}

VLResult<std::vector<VLSegment>> segmentsOf(DcmDataset &dataset)
{
    DcmSequenceOfItems *sequence = nullptr;
    if (dataset.findAndGetSequence(DCM_SegmentSequence, sequence).bad() || !sequence || sequence->card() == 0)
        return VLFailure{"it describes no segment"};
    std::vector<VLSegment> segments;
    std::set<uint32_t> numbers;
    for (unsigned long i = 0; i < sequence->card(); ++i) {
        DcmItem *item = sequence->getItem(i);
        Uint16 number = 0;
        // Number 0 is refused because VLSegFrames uses 0 for a frame that names no segment.
        if (item->findAndGetUint16(DCM_SegmentNumber, number).bad() || number == 0)
            return VLFailure{"its segment " + std::to_string(i + 1) + " has no Segment Number"};
        // Numbers must be unique, as frames are matched to segments by number and the same number
        // becomes the label value in the volume.
        if (!numbers.insert(number).second)
            return VLFailure{"two of its segments have the number " + std::to_string(number)};
        VLSegment segment;
        segment.value = number;
        segment.number = number;
        segment.name = text(*item, DCM_SegmentLabel);
        if (segment.name.empty())
            segment.name = "Segment " + std::to_string(number);
        Uint16 lab[3] = {};
        bool hasLab = true;
        // The colour is taken from the file only if all three components can be read; otherwise
        // the palette chooses one by segment number.
        for (unsigned long c = 0; c < 3; ++c)
            hasLab = hasLab && item->findAndGetUint16(DCM_RecommendedDisplayCIELabValue, lab[c], c).good();
        segment.colourFromFile = hasLab;
        segment.colour = hasLab ? VLSegmentPalette::fromDicomLab(lab[0], lab[1], lab[2]) : VLSegmentPalette::colour(number);
        segments.push_back(std::move(segment));
    }
    return segments;
}

// Fills what frames leave out from the images they were derived from; the
// folder is scanned only when a frame needs it.
std::string placeFromSources(std::vector<VLSegFrame> &frames, const std::filesystem::path &folder,
                             std::optional<VLSourceImages> &sources)
{
    // An empty return means that each frame now has a position, an orientation and a pixel
    // spacing, which VLSegGrid::place requires.
    for (size_t i = 0; i < frames.size(); ++i) {
        VLSegFrame &frame = frames[i];
        if (frame.position && frame.orientation && frame.pixelSpacing)
            continue;
        if (frame.sourceSOPInstanceUID.empty())
            return "frame " + std::to_string(i + 1) + " gives no position and names no image it was derived from";
        // The optional belongs to the caller and is filled once, so later frames reuse the same
        // scan.
        if (!sources)
            sources = VLSourceImages::inFolder(folder);
        const VLSourceImage *image = sources->find(frame.sourceSOPInstanceUID, frame.sourceFrame);
        if (!image || !image->position)
            return "frame " + std::to_string(i + 1) + " gives no position, and the image it was derived from (" +
                   frame.sourceSOPInstanceUID + ") is not in " + folder.string();
        // Only the gaps are filled: what the frame says itself wins over its source image.
        if (!frame.position)
            frame.position = image->position;
        if (!frame.orientation)
            frame.orientation = image->orientation;
        if (!frame.pixelSpacing)
            frame.pixelSpacing = image->pixelSpacing;
        // The source image may lack these too, so they are tested again after filling.
        if (!frame.orientation || !frame.pixelSpacing)
            return "frame " + std::to_string(i + 1) + " has no orientation or pixel spacing";
    }
    return {};
}

// Wraps one finished layer as a volume with the geometry of the grid. The label bytes are moved
// in, not copied, so the layer they came from must not be used afterwards.
std::shared_ptr<const VLLabelVolume> labelVolume(const VLSegGridPlacement &grid, std::shared_ptr<VLBytes> labels,
                                                 std::vector<VLSegment> segments)
{
    auto data = std::make_shared<VLData>();
    data->setWidth(grid.width);
    data->setHeight(grid.height);
    data->setDepth(grid.depth);
    data->setCellspaceX(grid.spacing[0]);
    data->setCellspaceY(grid.spacing[1]);
    data->setCellspaceZ(grid.spacing[2]);
    data->setOrigin(grid.origin);
    data->setDirection(grid.direction);
    data->setData(std::move(labels));
    return std::make_shared<const VLLabelVolume>(std::move(data), std::move(segments));
}

std::string referencedSeries(DcmDataset &dataset)
{
    DcmItem *series = nullptr;
    if (dataset.findAndGetSequenceItem(DCM_ReferencedSeriesSequence, series, 0).bad() || !series)
        return {};
    return text(*series, DCM_SeriesInstanceUID);
}

} // namespace

VLResult<VLOverlay> VLSegReader::read(VLOpenedDicom &file)
{
    const std::filesystem::path path = file.path();
    auto refused = [&](const std::string &why) { return VLFailure{path.string() + " cannot be read as a segmentation: " + why}; };
    DcmDataset &dataset = file.dataset();
    std::error_code error;
    const uint64_t fileSize = std::filesystem::file_size(path, error);
    // If the size on disk cannot be read, 0 is passed on, and a layout that needs any bytes is
    // then refused.
    const VLResult<Layout> layout = layoutOf(dataset, error ? 0 : fileSize);
    if (!layout.ok())
        return refused(layout.failure().reason);
    VLResult<std::vector<VLSegment>> segments = segmentsOf(dataset);
    if (!segments.ok())
        return refused(segments.failure().reason);
    // Allocates one record per frame, so the frame count must have passed layoutOf's comparison
    // with the file size first.
    std::vector<VLSegFrame> frames = VLSegFrames::read(dataset, layout.value().frames);
    std::optional<VLSourceImages> sources;
    if (const std::string problem = placeFromSources(frames, path.parent_path(), sources); !problem.empty())
        return refused(problem);
    const VLResult<VLSegGridPlacement> grid = VLSegGrid::place(frames, layout.value().columns, layout.value().rows);
    if (!grid.ok())
        return refused(grid.failure().reason);

    std::map<uint32_t, std::vector<VLSegmentLayers::Frame>> bySegment;
    // Gives each described segment an entry even if no frame belongs to it. The lookup below can
    // then tell an unknown number from a segment without frames.
    for (const VLSegment &segment : segments.value())
        bySegment[segment.number];
    for (size_t i = 0; i < frames.size(); ++i) {
        const auto found = bySegment.find(frames[i].segment);
        if (found == bySegment.end())
            return refused("frame " + std::to_string(i + 1) + " names segment " + std::to_string(frames[i].segment) +
                           ", which it does not describe");
        // Pairs the frame's index in the pixel data with its slice in the grid. If frames 0 and 1
        // both lie in slice 4 but name segments 1 and 2, each segment's list gets one pair.
        found->second.push_back({i, grid.value().slices[i]});
    }
    Uint8 *bytes = nullptr;
    if (layout.value().pixelData->getUint8Array(bytes).bad() || !bytes)
        return refused("its Pixel Data cannot be read");
    VLSegmentLayers::Pixels pixels;
    // The pointer refers to memory held by the pixel data element, so the file must stay open
    // until the last paint.
    pixels.data = bytes;
    pixels.size = layout.value().pixelData->getLength();
    pixels.framePixels = uint64_t(layout.value().rows) * layout.value().columns;
    pixels.fractional = layout.value().fractional;
    pixels.maximumFraction = layout.value().maximumFraction;
    VLSegmentLayers layers(pixels, grid.value().depth);
    // Segments without frames are skipped here. The cast loses nothing, since the value was read
    // as a 16-bit number.
    for (const VLSegment &segment : segments.value())
        if (!bySegment[segment.number].empty() && !layers.paint(uint16_t(segment.value), bySegment[segment.number]))
            return VLFailure{"not enough memory to load " + path.string(), true};
    // A segment without frames is still listed, with the first volume.
    if (layers.layers().empty() && !layers.paint(uint16_t(segments.value().front().value), {}))
        return VLFailure{"not enough memory to load " + path.string(), true};

    VLOverlay overlay;
    overlay.path = path;
    overlay.modality = "SEG";
    overlay.name = text(dataset, DCM_SeriesDescription);
    if (overlay.name.empty())
        overlay.name = path.filename().string();
    overlay.referencedSeriesUID = referencedSeries(dataset);
    overlay.frameOfReferenceUID = text(dataset, DCM_FrameOfReferenceUID);
    // Each layer becomes one label volume, listing the segments whose values were painted in it.
    for (size_t layer = 0; layer < layers.layers().size(); ++layer) {
        std::vector<VLSegment> members;
        for (const VLSegment &segment : segments.value()) {
            const std::vector<uint16_t> &values = layers.valuesByLayer()[layer];
            const bool painted = std::find(values.begin(), values.end(), segment.value) != values.end();
            // A segment without frames appears in no layer's values, so it is added to layer 0.
            // With segments 1 to 3 and no frame for 3, the first volume lists 3 beside those
            // painted there.
            if (painted || (layer == 0 && bySegment[segment.number].empty()))
                members.push_back(segment);
        }
        overlay.labels.push_back(labelVolume(grid.value(), std::move(layers.layers()[layer]), std::move(members)));
    }
    vlLog("%s is a segmentation of %zu segments in %zu label volumes of %llu slices.", path.c_str(),
          segments.value().size(), overlay.labels.size(), static_cast<unsigned long long>(grid.value().depth));
    return overlay;
}
