#pragma once

// Where each frame of compressed pixel data starts, when nothing says so.
//
// A frame may span several fragments. The basic offset table then tells the
// decoder where frame n begins; when the table is empty the decoder can only
// follow the frames in order from the first, which threads decoding frames
// of one file side by side do not do. The first bytes of every fragment are
// read instead: a fragment that opens a JPEG, JPEG-LS or JPEG 2000 codestream
// (or a JP2 file) starts a frame.

#include <cstddef>
#include <cstdint>
#include <vector>

class DcmFileCache;
class DcmPixelSequence;

class VLFrameFragments {
public:
    // The item index (1 for the first fragment) at which each frame starts;
    // empty when the decoder finds them without help (one fragment per frame,
    // or an offset table), or when the fragments do not show exactly `frames`
    // starts.
    static std::vector<uint32_t> startItems(DcmPixelSequence &sequence, uint32_t frames, DcmFileCache *cache);

    // True when the bytes open a codestream of one of the families above.
    static bool opensCodestream(const uint8_t *bytes, size_t size);
};
