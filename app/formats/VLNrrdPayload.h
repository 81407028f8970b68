#pragma once

// Turns a NRRD payload into the volume's samples: passes over the header's
// line and byte skips, decodes the encoding (raw, gzip, bzip2, ascii, hex),
// puts big-endian samples into host order and narrows the file's sample type
// to signed 16 bits with the value map that undoes it.
//
// Nothing is allocated before the input has been found able to hold the
// samples (raw, ascii and hex by their sizes, gzip by deflate's largest
// ratio), and no more is decompressed than the samples need, so a short file
// or a crafted stream is refused without taking memory by its claims. A
// payload that ends early is refused whole: there is no half volume.

#include "NRRDfmt.h"
#include "VLNrrdInput.h"
#include "VLResult.h"
#include "VLValueMap.h"

#include <cstdint>
#include <string>

struct VLNrrdSamples {
    VLBuffer data; // width × height × depth signed 16-bit samples
    VLValueMap map;
    uint64_t nonFinite = 0; // NaN and infinite samples of a float type
};

class VLNrrdPayload {
public:
    // Decodes the samples of the record's volume from the input, where they
    // start at start before any skips. where names the input in the reasons
    // ("the data file /a/b.raw").
    static VLResult<VLNrrdSamples> decode(const NRRDfmt &record, const VLNrrdInput &input, uint64_t start,
                                          const std::string &where);
};
