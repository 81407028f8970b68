#pragma once

// The parsed NRRD header record, handed by reference from NRRD import to
// whoever makes it the current volume. Fields in the order the header reader
// fills them; the strings and data start empty, the numbers are set only by
// their header keys.

#include "VLBytes.h"
#include "VLValueMap.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

struct NRRDfmt {
    // The whole type descriptor ("unsigned short"); empty reads as short.
    std::string type;
    uint32_t dimension = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t depth = 0;
    // A header without a space directions line keeps unit spacing, so the
    // volume's proportions still follow its sizes.
    double cellspaceX = 1.0;
    double cellspaceY = 1.0;
    double cellspaceZ = 1.0;
    // Empty reads as raw.
    std::string encoding;
    std::string dataFile;
    // How the samples lie in their file: byte order of samples wider than a
    // byte, lines and then bytes to pass over before them (a byte skip of -1:
    // the samples are the file's last bytes).
    bool bigEndian = false;
    int64_t byteSkip = 0;
    int64_t lineSkip = 0;
    // Where samples attached to the header file start: just past its blank
    // line; nothing when the header file has no blank line.
    std::optional<uint64_t> attachedOffset;
    // The volume's signed 16-bit samples, narrowed from the file's type, and
    // the map that gives them back in the file's units.
    VLBuffer data;
    VLValueMap valueMap;
    // The place in space, where the header gives it: "space origin" and the
    // three "space directions" vectors made unit length, in the header's own
    // space. A "space" of right-anterior-superior (RAS) is turned into LPS by
    // lpsOrigin and lpsDirection.
    std::optional<std::array<double, 3>> spaceOrigin;
    std::optional<std::array<double, 9>> spaceDirections;
    bool rasSpace = false;

    // width × height × depth × 2, the bytes the volume needs; nothing when the
    // product does not fit in 64 bits.
    std::optional<uint64_t> sampleBytes() const;

    // The position of voxel (0,0,0) and the direction cosines in LPS, as a
    // volume keeps them; zeros where the header gives none.
    std::array<double, 3> lpsOrigin() const;
    std::array<double, 9> lpsDirection() const;
};
