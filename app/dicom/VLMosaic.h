#pragma once

// Siemens mosaics: an MR run (fMRI, diffusion) that stores every slice of a
// volume as one tile of a single large image. The file is typed MOSAIC in
// Image Type and says how many slices it holds in (0019,xx0A) of the private
// block "SIEMENS MR HEADER". The tiles fill a square grid of ceil(sqrt(n))
// tiles per side, row by row from the top left, each rows/side x
// columns/side pixels; the unused tiles at the end are blank.
//
// The scan cuts such a file into one record per tile, each with the tile's
// size and its own position, so the tiles join a stack like single-slice
// files. The stored Image Position is the corner of the whole mosaic, not of
// a tile: slice 0 lies half the difference between the mosaic and the tile
// further along the row and the column directions (as dcm2niix places it),
// and slice i lies i slice spacings (Spacing Between Slices, else Slice
// Thickness) further along the slice normal. The CSA image header's
// SliceNormalVector says which way the slices run; without it (or when it
// cannot be read) the orientation's normal row x column is taken.
//
// A count that does not fit the image (0 or missing, or tiles that do not
// divide the rows and columns) leaves the file one plain image, with the
// reason in the log; so does a mosaic whose tiles cannot be placed (no usable
// position, orientation, pixel spacing or slice spacing), since tiles without
// a place could not even be told apart from the tiles of the next volume.

#include "VLHeaderRecord.h"

#include <cstdint>
#include <string>
#include <vector>

class DcmItem;

class VLMosaic {
public:
    // CSA headers are some ten kilobytes; one past this is not read.
    static constexpr uint32_t largestCsaHeader = 1u << 20;

    // Fills the mosaic block of a record from its dataset: mosaicImages for a
    // file typed MOSAIC, and mosaicNormal when its CSA image header has one.
    static void readHeader(DcmItem &dataset, VLHeaderRecord &record);

    // The records of a file with mosaicImages: one per tile, or the file
    // alone (mosaicImages cleared) when its count does not fit or its tiles
    // cannot be placed.
    static std::vector<VLHeaderRecord> cut(const VLHeaderRecord &file);

    // Tiles per side for n images: the smallest side whose square holds them.
    static uint32_t tilesPerSide(uint64_t images);

    // Where a tile record's slice lies in its decoded mosaic, in pixels.
    struct Region {
        uint64_t x = 0;
        uint64_t y = 0;
        uint64_t width = 0;
        uint64_t height = 0;
    };
    static Region tileRegion(const VLHeaderRecord &tile);
    // The whole mosaic's width and height for a tile record.
    static Region mosaicRegion(const VLHeaderRecord &tile);

private:
    // Empty when the count fits the image and the tiles can be placed, else why not.
    static std::string misfit(const VLHeaderRecord &file);
    static void placeTiles(std::vector<VLHeaderRecord> &tiles, const VLHeaderRecord &file);
};
