#pragma once

// The transfer syntax a file's Pixel Data is stored in. DCMTK 3.6.7 reads a
// file whose meta header names a syntax it does not know (the High-Throughput
// JPEG 2000 ones) as explicit little endian, the encoding every encapsulated
// syntax gives its dataset, and files the fragments under that syntax; only
// the meta header still says what the fragments hold.

#include <string>

class DcmDataset;
class DcmMetaInfo;

class VLPixelSyntax {
public:
    // The meta header's UID when it names an HTJ2K syntax and the dataset was
    // read as explicit little endian; otherwise the syntax DCMTK read the
    // dataset in.
    static std::string uid(DcmDataset &dataset, DcmMetaInfo *meta);
    // Whether Pixel Data of that syntax is a sequence of compressed fragments.
    static bool isEncapsulated(const std::string &uid);
};
