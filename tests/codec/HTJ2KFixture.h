#pragma once

// HTJ2K fixtures for the codec tests, the slice reader tests, the fuzzer
// seeds and the benchmarks: codestreams encoded in memory with OpenJPH's
// encoder, and DICOM files holding them under the HTJ2K transfer syntaxes,
// which DCMTK 3.6.7 does not know. Failures throw std::runtime_error.

#include "J2KFixture.h"

#include <filesystem>
#include <string>
#include <vector>

struct DicomFixture;

namespace htj2k {

inline constexpr const char *lossless = "1.2.840.10008.1.2.4.201";
inline constexpr const char *losslessRpcl = "1.2.840.10008.1.2.4.202";
inline constexpr const char *lossy = "1.2.840.10008.1.2.4.203";

struct Coding {
    bool reversible = true;
    // "RPCL" for .202; any of the five orders otherwise.
    std::string progression = "RPCL";
    uint32_t levels = 5;
    // No more levels than halvings of the shorter side, which the decoder
    // requires; false keeps `levels` as it is.
    bool fitLevels = true;
    // Quantisation step of irreversible coding.
    float step = 0.001f;
    // One tile of this size instead of the whole image, when not 0.
    uint32_t tileSide = 0;
};

// The image encoded as an HTJ2K codestream. Components are coded without a
// colour transform, so each comes back as it went in.
j2k::Bytes encode(const j2k::Image &image, const Coding &coding = {});

// Writes a DICOM file of the header's attributes with the frames'
// codestreams as its Pixel Data, under the transfer syntax `uid`.
void writeFile(const std::filesystem::path &path, const j2k::Header &header, const std::vector<j2k::Bytes> &frames,
               const std::string &uid, size_t fragmentsPerFrame = 1, bool fillOffsetTable = false);

// Writes the fixture's image (every attribute of the fixture as it would be
// written uncompressed) as one HTJ2K frame.
void saveAsHTJ2K(const DicomFixture &fixture, const std::filesystem::path &path, const std::string &uid = lossless,
                 const Coding &coding = {});

// Rewrites a DICOM file's meta header to name `uid` as its transfer syntax;
// the file's dataset must already be in explicit little endian with
// encapsulated Pixel Data (as DCMTK writes JPEG 2000).
void renameSyntax(const std::filesystem::path &path, const std::string &uid);

} // namespace htj2k
