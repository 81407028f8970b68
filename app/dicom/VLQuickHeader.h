#pragma once

// The header scan's fast path. Most files of a series are single-frame
// images in little-endian syntax, and the scan needs a few dozen of their
// top-level attributes; parsing every element of every file through the
// toolkit's file streams costs far more than those values. This reader walks
// the file's bytes itself: the preamble, the meta group, then the dataset up
// to Pixel Data, skipping what the record does not need by its length. The
// toolkit parses every sequence it meets, so each is walked item by item and
// element by element, and one it would refuse is declined here (in implicit
// syntax the dictionary, with the private creators, says which elements are
// sequences, as it does for the toolkit). The encoded
// elements it keeps are handed to the toolkit's own parser in one buffer, so
// each value means exactly what it means on the full path, and the record is
// then made from that dataset by the same rules (VLHeaderRecord::fromDataset).
//
// Anything it does not handle with certainty is declined and the caller reads
// the file the full way: no "DICM" preamble, a meta group that does not add
// up, big-endian or deflated syntax, an enhanced object's functional groups,
// tags out of order, an unknown VR, a length that runs past the end of the
// file or its item, a header larger than VLHeaderBytes reads, an undefined
// length it cannot walk, a kept element the toolkit refuses. Declining costs
// one read of the file's first bytes.

#include <cstdint>
#include <vector>

class DcmDataset;

class VLQuickHeader {
public:
    // Fills an empty dataset with the attributes the header record is made
    // from; false when the file is left to the full parser (the dataset may
    // then hold part of them and is to be discarded).
    static bool read(int descriptor, uint64_t fileSize, DcmDataset &dataset);

    // Where the walk ended and what the slice read needs, for a caller that
    // may read the pixels without another parse (see VLNativeSlice).
    struct Pixels {
        // The encoded top-level elements the slice read takes its description
        // from, in the dataset's syntax.
        std::vector<uint8_t> sliceElements;
        bool explicitVr = true;
        // Explicit or implicit little endian: the pixels are stored as they are.
        bool nativeSyntax = false;
        bool found = false; // Pixel Data was reached, with a defined length
        uint64_t offset = 0; // of its value
        uint64_t length = 0;
    };
    // The same, also filling pixels when the file is read here.
    static bool read(int descriptor, uint64_t fileSize, DcmDataset &dataset, Pixels &pixels);
};
