#pragma once

// Reads the pixels of one scanned stack into one volume. The scan has already
// put the slices in their order in space, so each slice is decoded straight
// into its place in the joined buffer (the first, which decides the slice
// size, is copied there); its record then keeps a view into that buffer
// instead of its own copy. Peak memory stays near one copy of
// the volume plus a slice per reading thread, and no other series of the
// folder is ever decoded.
//
// The frames of a multi-frame object are decoded the same way, each into its
// place; each reading thread parses such a file once and keeps it open for
// the frames it goes on to read. The slices of a mosaic are its tiles: each
// reading thread decodes a mosaic once and copies every tile it is given
// from there into the tile's place.
//
// Grey values that 16-bit samples cannot hold (past their range, fractional,
// or rescaled differently from slice to slice) are read as stored; once all
// slices are in, one linear value map spanning the values of the whole stack
// is chosen and every slice rewritten through it in place, so memory stays
// near one copy of the volume.
//
// A single-frame file whose pixels the scan located, uncompressed, is not
// parsed again: its description comes from the elements the scan kept and
// its pixels from one read (VLNativeSlice), through the same steps as the
// full read. Should that not give the slice, the file is read the full way,
// which logs why.
//
// A file that vanished or changed size since the scan, one that gives no
// slice, and one whose slice differs in size from the first are left out with
// one log line each; the slices after it move up.
//
// Up to 15 slices are shared out one at a time. From 16 on, the slices are
// split into the 16 blocks and the tail of VLLoadPartition, taken in turn by
// the reading threads; each block ends with its line "file reading K
// finished" (K = 0 … 15) or "file reading last finished".
//
// A load of one slice alone (onlySlice) reads that slice and nothing else,
// for a picture of it: the volume keeps the stack's size and place, the
// slice sits at its place, and every other slice stays zero without taking
// memory (the buffer's pages are the system's zeroed ones until written).
// Its value map is that slice's own, and the dictionary holds only its key.
//
// A series known only by its file list (a folder without positions, or one
// file) has no place in space: its volume takes the spacing its first slice
// states (a single slice is 1 mm deep), and its lines speak of DICOM files.

#include "VLData.h"
#include "VLDicomFile.h"
#include "VLOpenedDicom.h"
#include "VLLoadPartition.h"
#include "VLLoadProgress.h"
#include "VLSliceDictionary.h"
#include "VLStack.h"
#include "VLWorkers.h"

#include <atomic>
#include <memory>
#include <optional>
#include <vector>

class VLStackLoad {
public:
    struct Loaded {
        std::shared_ptr<const VLData> volume; // nullptr when no slice could be read
        // The slices read, keyed "1" to N in spatial order.
        std::shared_ptr<VLSliceDictionary> dictionary;
        size_t slices = 0;
        size_t skipped = 0;
        bool outOfMemory = false;
        // Of the slices read, those taken with one read of their pixels.
        size_t directReads = 0;
        // One slice was read alone (onlySlice): the others are zero, not missing.
        bool partial = false;
    };

    // Where the slices come from: a scanned stack placed in space, or a file list.
    enum class Source { Stack, FileList };

    // progress, when given, counts the files read. Only the slices of volume
    // `volume` are read (slices [volume × depth, (volume + 1) × depth)); a
    // volume the stack does not have gives no volume, logged.
    // onlySlice (within the volume) reads that slice alone; no volume when it
    // gives none.
    static Loaded load(const VLStack &stack, VLLoadProgress *progress = nullptr, Source source = Source::Stack,
                       size_t volume = 0, std::optional<size_t> onlySlice = std::nullopt);

private:
    VLStackLoad(const VLStack &stack, VLLoadProgress *progress, Source source, size_t volume,
                std::optional<size_t> onlySlice)
        : stack_(stack), first_(volume * stack.depth()), records_(stack.depth()), progress_(progress), source_(source),
          onlySlice_(onlySlice)
    {
    }

    // The header of slice index of the volume read.
    const VLHeaderRecord &slice(size_t index) const { return stack_.slices[first_ + index]; }

    // Decodes slices until one gives the slice size the volume is allocated for.
    bool readFirst();
    void readRest();
    std::vector<VLIndexRange> units() const;
    // The multi-frame file a reading thread has open; reused while its frames come.
    struct OpenFile {
        std::filesystem::path path;
        std::unique_ptr<VLOpenedDicom> file;
        std::string failure;
        // The mosaic the thread decoded last, whole: its tiles are cut from it
        // so that a mosaic is decoded once, not once per slice.
        std::filesystem::path mosaicPath;
        std::shared_ptr<VLDicomFile> mosaic;
        std::string mosaicFailure;
    };

    std::shared_ptr<VLDicomFile> decode(size_t index, OpenFile &open);
    static std::shared_ptr<VLDicomFile> decodeNative(const VLHeaderRecord &header, std::shared_ptr<VLBytes> place);
    static std::shared_ptr<VLDicomFile> decodeFrame(const VLHeaderRecord &header, OpenFile &open,
                                                    std::string *failure, std::shared_ptr<VLBytes> place);
    static std::shared_ptr<VLDicomFile> decodeTile(const VLHeaderRecord &header, OpenFile &open,
                                                   std::string *failure, std::shared_ptr<VLBytes> place);
    void readUnit(size_t unit, OpenFile &open, const VLWorkers &workers);
    void place(size_t index, std::shared_ptr<VLDicomFile> record);
    Loaded finish();
    void applyGeometry(VLData &volume, const std::vector<size_t> &kept) const;
    static void placeLoneSlice(VLData &volume, const VLHeaderRecord &record);
    VLBuffer compacted(const std::vector<size_t> &kept);
    VLValueMap mapValues(const std::vector<size_t> &kept);

    const VLStack &stack_;
    size_t first_ = 0; // the volume's first slice among the stack's
    std::vector<std::shared_ptr<VLDicomFile>> records_;
    std::shared_ptr<VLBytes> joined_;
    size_t sliceBytes_ = 0;
    size_t firstRead_ = 0;
    std::vector<VLIndexRange> units_;
    bool blockLines_ = false;
    VLLoadProgress *progress_ = nullptr;
    std::atomic<size_t> directReads_{0};
    Source source_ = Source::Stack;
    std::optional<size_t> onlySlice_;
};
