#pragma once

// What the header scan learns about one DICOM file before any pixel is read:
// enough to group files into studies, series and stacks and to order a stack
// in space. Attributes a file lacks stay empty; nothing is invented here.

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class DcmItem;

struct VLHeaderRecord {
    std::filesystem::path path;
    size_t fileIndex = 0; // place in the file list: the last tie-break of every order
    uint64_t fileSize = 0; // bytes when scanned: a file rewritten before its pixels are read differs

    std::string studyUID;
    std::string seriesUID;
    std::string sopUID;
    std::optional<int64_t> seriesNumber;
    // Free texts: nothing when absent or not UTF-8 (they are written to JSON).
    std::optional<std::string> seriesDescription;
    std::string modality;
    std::optional<std::string> studyDate;
    std::optional<std::string> studyTime;
    std::optional<std::string> patientName;
    std::optional<std::string> patientID;
    std::optional<std::string> studyDescription;

    uint16_t rows = 0;
    uint16_t columns = 0;
    uint16_t samplesPerPixel = 1;
    uint16_t bitsAllocated = 0;
    int64_t numberOfFrames = 1; // as written; 1 when absent
    // The frame of the file this record stands for: a multi-frame object
    // gives one record per frame, each with that frame's geometry.
    uint32_t frame = 0;
    // Milliseconds from one frame to the next, when the file says (Frame
    // Time, or Cine Rate); for playing a loop at its own pace.
    std::optional<double> frameTime;
    std::optional<int64_t> instanceNumber;

    std::optional<std::array<double, 3>> position;    // Image Position (Patient), mm, LPS
    std::optional<std::array<double, 6>> orientation; // row cosine, then column cosine
    std::optional<std::array<double, 2>> pixelSpacing; // between rows (y), between columns (x)
    std::optional<double> spacingBetweenSlices;

    // What kind of image this is and what tells it apart from the others at
    // its position (see VLDimensionValues); nothing when the file does not say.
    std::optional<std::string> imageType; // Image Type values joined with '\'
    std::optional<std::string> frameType; // an enhanced frame's Frame Type, likewise
    std::optional<int64_t> temporalPositionIndex;
    std::optional<std::string> stackID;
    std::optional<int64_t> inStackPosition;
    std::vector<uint32_t> dimensionIndex; // Dimension Index Values
    std::optional<int64_t> temporalPositionIdentifier;
    std::optional<double> triggerTime; // ms
    std::optional<int64_t> echoNumber;
    std::optional<double> echoTime; // ms
    std::optional<double> bValue;   // s/mm²
    std::optional<std::array<double, 3>> gradient; // unit vector, LPS
    std::optional<int64_t> acquisitionNumber;
    std::optional<double> acquisitionTime; // seconds of the day
    // Acquisition Date as written (YYYYMMDD): with the time, when a PET
    // series' earliest acquisition began, from which its uptake is decayed.
    std::optional<std::string> acquisitionDate;
    std::optional<double> contentTime;     // seconds of the day
    std::optional<double> repetitionTime;  // ms

    // Siemens mosaics (see VLMosaic): one image tiles every slice of a volume,
    // and the scan cuts it into a record per tile.
    std::optional<double> sliceThickness;
    // The number of images a file typed MOSAIC says it holds, 0 when it does
    // not say; nothing for a file that is not typed MOSAIC.
    std::optional<int64_t> mosaicImages;
    // The slices cut from this record's mosaic, 0 for a record that is no
    // tile; then the tile it holds, row by row from the top left. Rows and
    // columns above are the tile's.
    uint32_t mosaicTiles = 0;
    uint32_t mosaicTile = 0;
    // The CSA image header's SliceNormalVector: the direction the tiles run in.
    std::optional<std::array<double, 3>> mosaicNormal;

    // Where a native (uncompressed) little-endian single-frame file keeps its
    // pixels, and the encoded top-level elements the slice read takes its
    // description from (VLNativeSlice), as the quick header reader found them:
    // the slice can then be read without parsing the file again. Left empty
    // whenever the file is not certain to read so (see VLHeaderScanner).
    struct NativePixels {
        // The elements, explicit or implicit little endian as the file has them.
        std::shared_ptr<const std::vector<uint8_t>> elements;
        bool explicitVr = true;
        uint64_t offset = 0; // of the value of Pixel Data
        uint64_t length = 0;

        bool known() const { return elements != nullptr; }
        // A hint for reading the slice, not something the header says: records
        // of one header compare equal whichever reader made them.
        bool operator==(const NativePixels &) const { return true; }
    };
    NativePixels nativePixels;

    // Who the images are of, as far as the file says: the name, then the ID,
    // so that two patients of one name stay apart and a sort puts names first.
    // Nothing when the file gives neither.
    std::optional<std::string> patientKey() const;

    // Fills the record from a dataset read up to Pixel Data. Fails (with the
    // reason) for objects that are not images: no Rows or Columns, or zero.
    // The scan's quick reader hands over only the top-level attributes it
    // lists (see VLQuickHeader.cpp): a new one read here is added there too.
    static bool fromDataset(DcmItem &dataset, VLHeaderRecord &record, std::string *failure);

    // Every field alike (a NaN nowhere equals itself, as in any comparison).
    bool operator==(const VLHeaderRecord &) const = default;
};
