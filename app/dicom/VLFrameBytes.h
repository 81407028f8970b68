#pragma once

// The compressed bytes of one frame, joined from its fragments, for a decoder
// that takes a whole codestream (HTJ2K) rather than DCMTK's pixel sequence.
//
// A frame is one fragment when there are as many fragments as frames, and
// all of them when there is one frame; otherwise the basic offset table says
// where each starts, or, with an empty table, the fragments that open a
// codestream do (VLFrameFragments).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class DcmFileCache;
class DcmPixelSequence;

class VLFrameBytes {
public:
    // Frame `frame` (from 0) of `frames` into bytes, without DICOM's pad
    // byte; an empty text, or why the frame cannot be read. `starts` keeps
    // the frame starts found by a scan for the file's later frames. Frames
    // larger than `largest` bytes are refused before they are read.
    static std::string read(DcmPixelSequence &sequence, uint32_t frame, uint32_t frames,
                            std::optional<std::vector<uint32_t>> &starts, DcmFileCache *cache, uint64_t largest,
                            std::vector<uint8_t> &bytes);

private:
    // The frame's items, [first, end); false when they cannot be told.
    static bool itemRange(DcmPixelSequence &sequence, uint32_t frame, uint32_t frames,
                          std::optional<std::vector<uint32_t>> &starts, DcmFileCache *cache, uint32_t &first,
                          uint32_t &end);
    static bool rangeFromOffsetTable(DcmPixelSequence &sequence, uint32_t frame, uint32_t frames, uint32_t &first,
                                     uint32_t &end);
};
