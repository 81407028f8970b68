#pragma once

// One decoded DICOM slice: patient and modality texts, geometry, window
// values, transfer-syntax texts and the pixels of one frame (the first, or the
// one asked for in a multi-frame object), converted to 16-bit words (grey) or
// blue-green-red-alpha bytes (RGB). A frame of an enhanced object takes its
// pixel spacing, window and rescale from its functional groups when they
// have them.
//
// Grey values are kept as the scanner meant them: each frame's rescale is
// applied without truncation. Values that are all whole and fit signed 16-bit
// samples are stored as they are (the value map is the identity); any others
// are stored through a linear value map, chosen by the record from its own
// span, or left as stored words for a stack load that chooses one map for all
// its slices (greyValues says how to read them until then).
//
// Built only by initWithDCMFile3 and initWithFrame, which return nullptr when
// the file cannot be used. A finished record holds no DCMTK object and never
// changes, except for wl and ww, which may be set from any thread, and its
// grey values, which a stack load sets before it hands the record out.

#include "VLBytes.h"
#include "VLPixelConverter.h"
#include "VLValueMap.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class DcmDataset;
class DcmElement;
class DcmFileCache;
class DcmItem;
class DcmPixelSequence;
class DcmTagKey;
class VLNativeSlice;
class VLOpenedDicom;

class VLDicomFile {
public:
    // Text fields are absent (std::nullopt) only when the stored value is not
    // valid UTF-8; otherwise they hold the value or its default.
    using Text = std::optional<std::string>;

    // One Window Center / Width pair of the file, with its Window Center &
    // Width Explanation when the file gives one (else empty).
    struct Window {
        double center = 0.0;
        double width = 0.0;
        std::string explanation;
    };

    // Who maps grey values that 16-bit samples cannot hold: the record itself,
    // from its own span, or a caller that maps a whole stack at once.
    enum class Mapping { OwnSpan, Deferred };

    // How a record's grey words read as values in the file's units:
    // value = word × slope + intercept, each word read as signed or unsigned,
    // and the span of those values. A finished record's words are signed
    // samples and slope / intercept its value map.
    struct GreyValues {
        bool isSigned = true;
        double slope = 1.0;
        double intercept = 0.0;
        VLSampleSpan span;
        // Every value a whole number (whole slope and intercept).
        bool whole = true;

        bool isFinished() const { return isSigned; }
        VLValueMap map() const { return {slope, intercept}; }
    };

    static std::shared_ptr<VLDicomFile> initWithDCMFile3(const std::string &path);
    // The same; when nullptr is returned, failure (if given) says why.
    static std::shared_ptr<VLDicomFile> initWithDCMFile3(const std::string &path, std::string *failure);
    // The same, with the converted pixels written into a buffer the caller
    // owns (a slice's place in a volume) when it has exactly their size; a
    // slice of any other size gets a buffer of its own, which the caller can
    // tell from data(). What a refused file left in the buffer is undefined.
    static std::shared_ptr<VLDicomFile> initWithDCMFile3(const std::string &path, std::string *failure,
                                                         std::shared_ptr<VLBytes> destination,
                                                         Mapping mapping = Mapping::OwnSpan);
    // Frame `frame` (from 0) of an opened file, written into destination as
    // above. A frame past Number of Frames, or past the end of the pixel
    // data, is refused.
    static std::shared_ptr<VLDicomFile> initWithFrame(VLOpenedDicom &file, uint32_t frame, std::string *failure,
                                                      std::shared_ptr<VLBytes> destination,
                                                      Mapping mapping = Mapping::OwnSpan);
    // The slice of a file whose pixels the header scan located, described
    // from the elements it kept and its pixels read with one pread: the same
    // record the full read gives, written into destination as above. A
    // refusal is not logged: the caller reads the file the full way, which
    // says why.
    static std::shared_ptr<VLDicomFile> initWithNativeSlice(VLNativeSlice &slice, std::string *failure,
                                                            std::shared_ptr<VLBytes> destination,
                                                            Mapping mapping = Mapping::OwnSpan);
    // The frame at a reduced size, for a picture at most about `side` pixels
    // on its longer side (a thumbnail): JPEG 2000 and HTJ2K frames are
    // decoded without the finest resolution levels such a picture does not
    // need, at a fraction of a full decode's cost. The record is then smaller
    // than Columns x Rows and its pixel spacing larger by the same factor.
    // Frames of other syntaxes are read whole.
    static std::shared_ptr<VLDicomFile> initPreview(VLOpenedDicom &file, uint32_t frame, uint32_t side,
                                                    std::string *failure);
    // A rectangle of a slice already read, as a slice of its own (a tile of a
    // mosaic): the same texts, windows, spacing and grey values, its pixels
    // copied into destination as above. nullptr when the rectangle does not lie inside.
    static std::shared_ptr<VLDicomFile> initWithRegion(const VLDicomFile &whole, uint64_t x, uint64_t y,
                                                       uint64_t width, uint64_t height,
                                                       std::shared_ptr<VLBytes> destination);

    VLDicomFile(const VLDicomFile &) = delete;
    VLDicomFile &operator=(const VLDicomFile &) = delete;

    uint8_t pixelRep() const { return pixelRep_; }
    uint16_t bitsallocated() const { return bitsallocated_; }
    float wl() const { return wl_.load(std::memory_order_relaxed); }
    float ww() const { return ww_.load(std::memory_order_relaxed); }
    void setWl(float value) { wl_.store(value, std::memory_order_relaxed); }
    void setWw(float value) { ww_.store(value, std::memory_order_relaxed); }
    // Every pair the file stores, in its order; wl and ww start from the first.
    const std::vector<Window> &windows() const { return windows_; }
    float cellSpaceX() const { return cellSpaceX_; }
    float cellSpaceY() const { return cellSpaceY_; }
    float cellSpaceZ() const { return cellSpaceZ_; }
    uint64_t width() const { return width_; }
    uint64_t height() const { return height_; }
    const VLBuffer &data() const { return data_; }
    // Replaces the pixel buffer by the same pixels held elsewhere (a view into
    // a joined volume), so the slice's own copy can be freed.
    void setData(VLBuffer value) { data_ = std::move(value); }
    // Meaningful for grey records only (identity for colour ones).
    const GreyValues &greyValues() const { return greyValues_; }
    VLValueMap valueMap() const { return greyValues_.map(); }
    // Set by the stack load once it has rewritten the words through its map.
    void setGreyValues(const GreyValues &value) { greyValues_ = value; }
    const Text &patientName() const { return patientName_; }
    const Text &patientID() const { return patientID_; }
    const Text &patientAge() const { return patientAge_; }
    const Text &patientBirthDate() const { return patientBirthDate_; }
    const Text &patientSex() const { return patientSex_; }
    // The patient's values as the file gives them, without the placeholders
    // above: absent where the file has none (or none in valid UTF-8). What a
    // view or an export presents as the patient's comes from here.
    struct Demographics {
        Text name;
        Text id;
        Text age;
        Text birthDate;
        Text sex;
    };
    Demographics demographics() const;
    const Text &modality() const { return modality_; }
    const Text &photinterpret() const { return photinterpret_; }
    const std::string &xfer() const { return xfer_; }
    const std::string &xfer2() const { return xfer2_; }
    const std::string &xferName() const { return xferName_; }
    const std::string &xferKeyword() const { return xferKeyword_; }
    // Whether the pixels may differ from what was acquired: stored in a lossy
    // syntax, or marked Lossy Image Compression "01" by whoever compressed
    // them before.
    bool lossy() const { return lossy_; }
    const Text &instanceNumber() const { return instanceNumber_; }
    // The frame of its file this slice holds (0 for a single-frame file).
    uint32_t frame() const { return frame_; }
    // Resolution levels a preview left out, each halving both sides (0: full size).
    uint16_t reduction() const { return reduce_; }

private:
    VLDicomFile() = default;

    // initWithDCMFile3 without its guard against running out of memory.
    static std::shared_ptr<VLDicomFile> load(const std::string &path, std::string *failure,
                                             std::shared_ptr<VLBytes> destination, Mapping mapping);
    static std::shared_ptr<VLDicomFile> loadFrame(VLOpenedDicom &file, uint32_t frame, std::string *failure,
                                                  std::shared_ptr<VLBytes> destination, Mapping mapping);
    static std::shared_ptr<VLDicomFile> loadNative(VLNativeSlice &slice, std::string *failure,
                                                   std::shared_ptr<VLBytes> destination, Mapping mapping);
    // The steps both reads share; why the file is refused, or empty.
    std::string readFrom(std::shared_ptr<VLBytes> destination, Mapping mapping);
    std::string readAll();
    // A frame attribute: from the frame's functional group when the object
    // has one holding it, else from the dataset itself.
    const char *frameString(const DcmTagKey &group, const DcmTagKey &tag) const;
    // Everything but the pixels and their size, for a slice cut from another.
    void copyDescription(const VLDicomFile &whole);
    // The buffer the converted pixels go to: the caller's when it fits.
    std::shared_ptr<VLBytes> allocateOutput(uint64_t size);
    VLGreyConversion greyConversion() const;
    VLGreyConversion storedConversion() const;
    void readRescale();
    // The stored words, masked, in target: their values stored as the record keeps them.
    void finishGrey(uint16_t *words, uint64_t count);

    // Each step returns an empty text on success, or why the file is refused.
    std::string readTexts();
    std::string readImageAttributes();
    void readSpacingAndWindow();
    void readWindows();
    void readTransferSyntax();
    std::string readPixels();
    std::string checkFrameSize() const;
    std::string readEncapsulatedFrame(DcmPixelSequence &sequence);
    std::string checkFrameIndex() const;
    std::string decodeFrame(uint8_t *buffer, uint64_t size);
    std::string decodeHtj2kFrame(uint8_t *buffer, uint64_t size);
    std::string decodeReducedJpeg2000(uint8_t *buffer, uint64_t size);
    // The frame's codestream, joined from its fragments, into codestream_.
    std::string readCodestream();
    // For a preview: the levels to leave out, and the record's size after.
    std::string chooseReduction();
    void releaseFragment(DcmPixelSequence &sequence) const;
    void findStartItem(DcmPixelSequence &sequence);
    // The stored bytes of this frame of native (uncompressed) pixel data.
    std::string readNativeFrame(uint8_t *buffer, uint64_t bytes);
    std::string convertGrey();
    std::string convertColour();
    std::string convertDecodedGrey();
    std::string convertDecodedColour();
    void convertColourSamples(const uint8_t *samples, uint8_t *target, uint64_t count) const;

    // Only valid while initWithDCMFile3 runs.
    std::shared_ptr<VLBytes> destination_;
    DcmDataset *dataset_ = nullptr;
    DcmFileCache *cache_ = nullptr;
    VLOpenedDicom *opened_ = nullptr;
    VLNativeSlice *native_ = nullptr; // set instead of the three above on the fast read
    uint32_t startItem_ = 0; // the frame's first fragment when it must be given; 0: the decoder finds it
    DcmElement *pixelDataElement_ = nullptr;
    DcmPixelSequence *sequence_ = nullptr; // while a compressed frame is decoded
    std::vector<uint8_t> codestream_;       // the frame joined, for decoders outside DCMTK
    uint32_t previewSide_ = 0;             // 0: the frame at full size
    uint64_t columns_ = 0;                 // Columns and Rows, also after a reduction
    uint64_t rows_ = 0;
    uint16_t bitsStored_ = 0;
    uint16_t samplesPerPixel_ = 1;
    // Colour samples come plane after plane (1) or pixel by pixel (0), in the
    // layout the decoder hands back.
    bool planar_ = false;
    bool rescaling_ = false;
    float slope_ = 1.0f;
    float intercept_ = 0.0f;
    // The same in full precision, for values that are mapped.
    double exactSlope_ = 1.0;
    double exactIntercept_ = 0.0;
    Mapping mapping_ = Mapping::OwnSpan;
    GreyValues greyValues_;

    uint8_t pixelRep_ = 0;
    uint16_t bitsallocated_ = 0;
    std::atomic<float> wl_{0.0f};
    std::atomic<float> ww_{0.0f};
    std::vector<Window> windows_;
    float cellSpaceX_ = 0.0f;
    float cellSpaceY_ = 0.0f;
    float cellSpaceZ_ = 0.0f;
    uint64_t width_ = 0;
    uint64_t height_ = 0;
    VLBuffer data_;
    Text patientName_;
    Text patientID_;
    Text patientAge_;
    Text patientBirthDate_;
    Text patientSex_;
    // One bit per patient text that holds its placeholder, in the order of
    // Demographics.
    uint8_t placeholders_ = 0;
    Text modality_;
    Text photinterpret_;
    std::string xfer_;
    std::string xfer2_;
    std::string xferName_;
    std::string xferKeyword_;
    bool lossy_ = false;
    uint16_t reduce_ = 0;
    Text instanceNumber_;
    uint32_t frame_ = 0;
};
