/*
 * Reads the mosaic count and slice direction from a dataset into a header record, then splits that
 * record into one record per tile. readHeader takes what it needs from the dataset; cut and the
 * region functions work from records alone. cut asks misfit first, and placeTiles relies on that
 * answer when it dereferences the optional geometry. Each tile record keeps its index and the tile
 * count, from which tileRegion and mosaicRegion rebuild the same grid through tilesPerSide.
 */
#include "VLMosaic.h"

#include "VLCsaHeader.h"
#include "VLLog.h"
#include "VLPrivateTags.h"
#include "VLSeriesGrouping.h"
#include "VLStackOrder.h"
#include "VLVector3.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcelem.h>
#include <dcmtk/dcmdata/dcitem.h>

#include <cmath>

namespace {

using VLVector3::Vector;
using VLVector3::cross;
using VLVector3::dot;
using VLVector3::scaled;
using VLVector3::plus;

constexpr Uint16 mrHeaderGroup = 0x0019;
constexpr Uint16 csaHeaderGroup = 0x0029;
// The element of its private block each value sits at.
constexpr Uint16 imagesInMosaicElement = 0x0A;
constexpr Uint16 csaImageHeaderElement = 0x10;
// A CSA normal must be this close to parallel with the orientation's normal.
constexpr double parallel = 0.99;

bool typedMosaic(DcmItem &dataset)
{
    OFString value;
    // The lookup fails once i passes the last value, which ends the loop, so MOSAIC counts at
    // whichever position it stands.
    for (unsigned long i = 0; dataset.findAndGetOFString(DCM_ImageType, value, i).good(); ++i)
        if (value == "MOSAIC")
            return true;
    return false;
}

// An unsigned short, as US or, where the dictionary did not know the private
// tag of an implicit-VR file, as the two little-endian bytes of an UN value.
std::optional<int64_t> unsignedShort(DcmElement &element)
{
    Uint16 value = 0;
    if (element.getUint16(value).good())
        return value;
    Uint8 *bytes = nullptr;
    // The length must be exactly 2 before two bytes are indexed. Bytes 0x24 0x00 give 36, and 0x2C
    // 0x01 give 300.
    if (element.getLength() == 2 && element.getUint8Array(bytes).good() && bytes)
        return int64_t(bytes[0]) | int64_t(bytes[1]) << 8;
    return std::nullopt;
}

std::optional<Vector> csaNormal(DcmItem &dataset, const VLHeaderRecord &record)
{
    DcmElement *element = VLPrivateTags::find(dataset, csaHeaderGroup, "SIEMENS CSA HEADER", csaImageHeaderElement);
    if (!element)
        return std::nullopt;
    const Uint32 length = element->getLength();
    Uint8 *bytes = nullptr;
    // The length is tested before getUint8Array, so a value over the limit is refused without its
    // bytes being asked for.
    if (length == 0 || length > VLMosaic::largestCsaHeader || element->getUint8Array(bytes).bad() || !bytes) {
        vlWarn("%s: its CSA image header (%u bytes) is not read; its slices follow the orientation.",
               record.path.c_str(), static_cast<unsigned>(length));
        return std::nullopt;
    }
    std::string failure;
    const std::optional<VLCsaHeader> header = VLCsaHeader::parse(bytes, length, &failure);
    if (!header) {
        vlWarn("%s: its CSA image header cannot be read (%s); its slices follow the orientation.", record.path.c_str(),
               failure.c_str());
        return std::nullopt;
    }
    return header->vector("SliceNormalVector");
}

bool positive(const std::optional<double> &value) { return value && std::isfinite(*value) && *value > 0.0; }

std::optional<double> sliceSpacing(const VLHeaderRecord &file)
{
    // A zero, negative or non-finite spacing counts as absent: spacing 0 with thickness 3 gives 3.
    if (positive(file.spacingBetweenSlices))
        return file.spacingBetweenSlices;
    if (positive(file.sliceThickness))
        return file.sliceThickness;
    return std::nullopt;
}

// Why the tiles cannot be placed in space, or an empty text.
std::string unplaceable(const VLHeaderRecord &file)
{
    if (!VLStackOrder::usablePosition(file))
        return "no usable Image Position";
    if (!VLSeriesGrouping::usableOrientation(file))
        return "no usable Image Orientation";
    const auto &pixel = file.pixelSpacing;
    if (!pixel || !positive((*pixel)[0]) || !positive((*pixel)[1]))
        return "no usable Pixel Spacing";
    if (!sliceSpacing(file))
        return "neither Spacing Between Slices nor Slice Thickness";
    return {};
}

// The orientation's unit normal, turned the way the CSA normal points when
// the file has one that stands on the image plane. The direction itself stays
// the orientation's, so the slices run exactly along the stack's normal.
Vector sliceNormal(const VLHeaderRecord &file, const Vector &row, const Vector &column)
{
    Vector normal = cross(row, column);
    // The cross product has length 1 only for exactly perpendicular unit vectors, so it is scaled.
    // Its length must not be 0; misfit has asked usableOrientation before this runs.
    normal = scaled(normal, 1.0 / std::sqrt(dot(normal, normal)));
    if (!file.mosaicNormal)
        return normal;
    const Vector &csa = *file.mosaicNormal;
    const double size = std::sqrt(dot(csa, csa));
    // A zero CSA vector gets cosine 0 instead of a division by zero, and so falls into the branch
    // below.
    const double cosine = size > 0.0 ? dot(csa, normal) / size : 0.0;
    // The absolute value lets a normal pointing the opposite way pass. 0.99 allows a tilt of about
    // 8 degrees.
    if (std::fabs(cosine) < parallel) {
        vlWarn("%s: its CSA slice normal does not stand on the image plane; its slices follow the orientation.",
               file.path.c_str());
        return normal;
    }
    // With normal (0,0,1) and a CSA normal of (0,0,-1) the cosine is -1, so the slices run along
    // (0,0,-1).
    return cosine < 0.0 ? scaled(normal, -1.0) : normal;
}

} // namespace

void VLMosaic::readHeader(DcmItem &dataset, VLHeaderRecord &record)
{
    if (!typedMosaic(dataset))
        return;
    // Set before the lookup, so a file typed MOSAIC without a readable count holds 0 rather than
    // nothing, and misfit can name the reason.
    record.mosaicImages = 0;
    if (DcmElement *count = VLPrivateTags::find(dataset, mrHeaderGroup, "SIEMENS MR HEADER", imagesInMosaicElement))
        record.mosaicImages = unsignedShort(*count).value_or(0);
    record.mosaicNormal = csaNormal(dataset, record);
}

uint32_t VLMosaic::tilesPerSide(uint64_t images)
{
    // The floating-point root is only a first guess; the loops settle it in integers. For 20
    // images the guess is 4, 16 is less than 20, so the side becomes 5. For 0 images the side is
    // 0, which callers must not divide by.
    uint64_t side = static_cast<uint64_t>(std::sqrt(static_cast<double>(images)));
    while (side * side < images)
        ++side;
    while (side > 0 && (side - 1) * (side - 1) >= images)
        --side;
    return static_cast<uint32_t>(side);
}

std::string VLMosaic::misfit(const VLHeaderRecord &file)
{
    const int64_t images = file.mosaicImages.value_or(0);
    if (images <= 0)
        return "the number of images in the mosaic is missing or 0";
    const std::string size = std::to_string(file.columns) + " x " + std::to_string(file.rows);
    // Multiplied in 64 bits. This also bounds the count before cut sizes a vector by it.
    if (images > int64_t(file.rows) * file.columns)
        return std::to_string(images) + " images cannot fit in " + size + " pixels";
    const uint32_t side = tilesPerSide(static_cast<uint64_t>(images));
    // 36 images in 384 x 384 pixels give side 6 and tiles of 64 x 64. 20 images give side 5, and
    // 384 leaves a remainder of 4, so the file is refused.
    if (file.rows % side != 0 || file.columns % side != 0)
        return "its " + size + " pixels do not divide into " + std::to_string(side) + " x " + std::to_string(side) +
               " tiles for " + std::to_string(images) + " images";
    const std::string missing = unplaceable(file);
    if (!missing.empty())
        return "its slices cannot be placed (" + missing + ")";
    return {};
}

std::vector<VLHeaderRecord> VLMosaic::cut(const VLHeaderRecord &file)
{
    const std::string refused = misfit(file);
    if (!refused.empty()) {
        vlWarn("%s is typed MOSAIC but shown as one image: %s.", file.path.c_str(), refused.c_str());
        VLHeaderRecord plain = file;
        plain.mosaicImages.reset();
        return {plain};
    }
    const auto images = static_cast<uint32_t>(*file.mosaicImages);
    const uint32_t side = tilesPerSide(images);
    // Every tile starts as a full copy of the file's record; only its size, mosaic fields and
    // position are changed after that.
    std::vector<VLHeaderRecord> tiles(images, file);
    for (uint32_t tile = 0; tile < images; ++tile) {
        tiles[tile].rows = static_cast<uint16_t>(file.rows / side);
        tiles[tile].columns = static_cast<uint16_t>(file.columns / side);
        tiles[tile].mosaicTiles = images;
        tiles[tile].mosaicTile = tile;
    }
    // Must follow the loop, because placeTiles reads the tile size from the first record.
    placeTiles(tiles, file);
    return tiles;
}

void VLMosaic::placeTiles(std::vector<VLHeaderRecord> &tiles, const VLHeaderRecord &file)
{
    const std::array<double, 6> &o = *file.orientation;
    const Vector row{o[0], o[1], o[2]};
    const Vector column{o[3], o[4], o[5]};
    // Pixel Spacing lists the distance between rows first, so the step along a row is the second
    // value.
    const double dx = (*file.pixelSpacing)[1];
    const double dy = (*file.pixelSpacing)[0];
    // With 384 columns, tiles of 64 and a spacing of 3 mm, the first tile lies 3 * 320 / 2 = 480
    // mm along the row.
    const double alongRow = dx * (file.columns - tiles.front().columns) / 2.0;
    const double alongColumn = dy * (file.rows - tiles.front().rows) / 2.0;
    const Vector first = plus(*file.position, plus(scaled(row, alongRow), scaled(column, alongColumn)));
    const Vector step = scaled(sliceNormal(file, row, column), *sliceSpacing(file));
    // Each position is computed from the first one, not from its neighbour, so rounding errors do
    // not add up along the stack.
    for (size_t i = 0; i < tiles.size(); ++i)
        tiles[i].position = plus(first, scaled(step, static_cast<double>(i)));
}

VLMosaic::Region VLMosaic::tileRegion(const VLHeaderRecord &tile)
{
    const uint32_t side = tilesPerSide(tile.mosaicTiles);
    // Tile 8 of 36 has side 6, so it sits in grid column 2 and grid row 1: for 64 x 64 tiles that
    // is x 128, y 64.
    return {uint64_t(tile.mosaicTile % side) * tile.columns, uint64_t(tile.mosaicTile / side) * tile.rows,
            tile.columns, tile.rows};
}

VLMosaic::Region VLMosaic::mosaicRegion(const VLHeaderRecord &tile)
{
    const uint32_t side = tilesPerSide(tile.mosaicTiles);
    return {0, 0, uint64_t(tile.columns) * side, uint64_t(tile.rows) * side};
}
