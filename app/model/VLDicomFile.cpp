/*
 * Loads one DICOM file through DCMTK into a record that no longer depends on DCMTK. The steps run
 * in a fixed order: texts, image attributes, spacing and window, transfer syntax, then pixels,
 * which rely on the sizes, bit depths, rescale values and syntax read before them. A step that can
 * refuse returns a reason, and an empty string means success. While loading, the steps share two
 * borrowed pointers, dataset_ and pixelDataElement_, which are cleared before the record is handed
 * out.
 */
#include "VLDicomFile.h"

#include "VLDecoderRegistry.h"
#include "VLLog.h"
#include "VLPixelConverter.h"
#include "VLRegularFile.h"
#include "VLTextValues.h"
#include "VLTransferSyntax.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcdict.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcpixel.h>
#include <dcmtk/dcmdata/dcxfer.h>

namespace {

// Keeps a null pointer out of the %s arguments when a text was not valid UTF-8.
const char *printable(const VLDicomFile::Text &text) { return text ? text->c_str() : "(null)"; }

// The element's value as the toolkit gives it, or nothing when it is absent or empty.
const char *findString(DcmDataset &dataset, const DcmTagKey &tag)
{
    // The pointer refers to storage inside the dataset, so callers copy or parse the text while
    // the dataset is alive and never free it.
    const char *value = nullptr;
    if (dataset.findAndGetString(tag, value).bad())
        return nullptr;
    return value;
}

// A text attribute decoded as UTF-8; the default when absent; nothing when not UTF-8.
VLDicomFile::Text findText(DcmDataset &dataset, const DcmTagKey &tag, const char *fallback)
{
    const char *value = findString(dataset, tag);
    if (!value)
        return std::string(fallback);
    if (!VLTextValues::isValidUtf8(value))
        return std::nullopt;
    return std::string(value);
}

// Writes value only on success, so a failed lookup leaves the caller's variable as it was.
bool findUint16(DcmDataset &dataset, const DcmTagKey &tag, uint16_t &value)
{
    Uint16 found = 0;
    if (dataset.findAndGetUint16(tag, found).bad())
        return false;
    value = found;
    return true;
}

std::string missing(const char *attribute) { return std::string("no ") + attribute; }

// The multiplication of header values, refused when it would overflow.
bool checkedProduct(uint64_t a, uint64_t b, uint64_t &product)
{
    return !__builtin_mul_overflow(a, b, &product);
}

} // namespace

std::shared_ptr<VLDicomFile> VLDicomFile::initWithDCMFile3(const std::string &path)
{
    return initWithDCMFile3(path, nullptr);
}

std::shared_ptr<VLDicomFile> VLDicomFile::initWithDCMFile3(const std::string &path, std::string *failure)
{
    VLLogBatch logBatch;
    // DCMTK opens the name it is given, and opens it again later for large
    // values such as the pixel data; a FIFO would block it. It is handed the
    // checked, already open file under a name that cannot be swapped, and the
    // descriptor outlives the DCMTK objects below.
    const VLRegularFile checked(path);
    if (!checked.good()) {
        if (failure)
            *failure = "cannot be read: " + checked.error();
        return nullptr;
    }
    DcmFileFormat file;
    // The transfer syntax is detected from the file, and files with or without a meta header are
    // accepted. Values longer than DCM_MaxReadLength stay on disk until they are asked for.
    const OFCondition loaded = file.loadFile(checked.reopenName().c_str(), EXS_Unknown, EGL_noChange,
                                             DCM_MaxReadLength, ERM_autoDetect);
    if (loaded.bad()) {
        if (failure)
            *failure = std::string("cannot be read as DICOM: ") + loaded.text();
        return nullptr;
    }
    if (!dcmDataDict.isDictionaryLoaded())
        vlLog("no data dictionary loaded");

    std::shared_ptr<VLDicomFile> record(new VLDicomFile());
    // Borrowed from file, which keeps ownership.
    record->dataset_ = file.getDataset();
    std::string refused = record->readTexts();
    // The first reason given wins, and the steps after it are skipped.
    if (refused.empty())
        refused = record->readImageAttributes();
    if (refused.empty()) {
        record->readSpacingAndWindow();
        record->readTransferSyntax();
        refused = record->readPixels();
    }
    // Both pointers lead into file, which is destroyed on return. Left in place they would dangle
    // in the record, so they are cleared on the refused path and the successful one alike.
    record->dataset_ = nullptr;
    record->pixelDataElement_ = nullptr;
    if (!refused.empty()) {
        vlLog("file %s refused: %s", path.c_str(), refused.c_str());
        if (failure)
            *failure = refused;
        return nullptr;
    }
    return record;
}

// Never refuses a file: an absent or empty attribute takes its default, and one that is not UTF-8
// is left unset.
std::string VLDicomFile::readTexts()
{
    DcmDataset &dataset = *dataset_;
    patientName_ = findText(dataset, DCM_PatientName, "No name");
    patientID_ = findText(dataset, DCM_PatientID, "99999");
    patientAge_ = findText(dataset, DCM_PatientAge, "999");
    patientBirthDate_ = findText(dataset, DCM_PatientBirthDate, "2025/01/01");
    patientSex_ = findText(dataset, DCM_PatientSex, "99");
    modality_ = findText(dataset, DCM_Modality, "OT");
    vlLog("Modality: %s", printable(modality_));
    instanceNumber_ = findText(dataset, DCM_InstanceNumber, "1");
    vlLog("instanceNumber: %s", printable(instanceNumber_));
    return {};
}

std::string VLDicomFile::readImageAttributes()
{
    DcmDataset &dataset = *dataset_;
    uint16_t value = 0;
    if (!findUint16(dataset, DCM_PixelRepresentation, value))
        return missing("Pixel Representation");
    pixelRep_ = static_cast<uint8_t>(value);
    vlLog("pixelRep: %d", pixelRep_);

    const char *photometric = findString(dataset, DCM_PhotometricInterpretation);
    // A missing value refuses the file. One that is not UTF-8 only leaves photinterpret_ unset,
    // and readPixels then keeps the record without pixels.
    if (!photometric)
        return missing("Photometric Interpretation");
    photinterpret_ = VLTextValues::isValidUtf8(photometric) ? Text(photometric) : std::nullopt;
    vlLog("Photometric: %s", printable(photinterpret_));

    uint16_t rows = 0, columns = 0;
    if (!findUint16(dataset, DCM_Rows, rows))
        return missing("Rows");
    if (!findUint16(dataset, DCM_Columns, columns))
        return missing("Columns");
    width_ = columns;
    height_ = rows;
    vlLog("width: %lu height: %lu", static_cast<unsigned long>(width_), static_cast<unsigned long>(height_));

    if (!findUint16(dataset, DCM_BitsAllocated, bitsallocated_))
        return missing("Bits Allocated");
    vlLog("bitallocated: %d", bitsallocated_);
    if (!findUint16(dataset, DCM_BitsStored, bitsStored_))
        return missing("Bits Stored");
    vlLog("bitsored: %d", bitsStored_);
    return {};
}

// Has no way to refuse, as every value here has a default: 1024 for both window width and window
// centre, for example.
void VLDicomFile::readSpacingAndWindow()
{
    DcmDataset &dataset = *dataset_;
    const char *spacing = findString(dataset, DCM_PixelSpacing);
    const std::string spacingText = spacing ? spacing : "1/1";
    vlLog("pixSpacing: %s", spacingText.c_str());
    const VLTextValues::PixelSpacing pixelSpacing = VLTextValues::parsePixelSpacing(spacingText);
    cellSpaceX_ = pixelSpacing.x;
    cellSpaceY_ = pixelSpacing.y;
    const char *sliceSpacing = findString(dataset, DCM_SpacingBetweenSlices);
    cellSpaceZ_ = VLTextValues::leadingFloat(sliceSpacing ? sliceSpacing : "1.0");
    vlLog("cellSX: %f cellSY: %f cellSZ: %f", cellSpaceX_, cellSpaceY_, cellSpaceZ_);

    const char *width = findString(dataset, DCM_WindowWidth);
    setWw(width ? VLTextValues::leadingFloat(width) : 1024.0f);
    const char *center = findString(dataset, DCM_WindowCenter);
    setWl(center ? VLTextValues::leadingFloat(center) : 1024.0f);

    const char *slope = findString(dataset, DCM_RescaleSlope);
    const char *intercept = findString(dataset, DCM_RescaleIntercept);
    // The pair counts only when both are present. A file with slope 2 and no intercept gets
    // rescaling_ false, slope 1 and intercept 0, so its samples are not rescaled.
    rescaling_ = slope && intercept;
    slope_ = rescaling_ ? static_cast<float>(VLTextValues::leadingDouble(slope)) : 1.0f;
    intercept_ = rescaling_ ? static_cast<float>(VLTextValues::leadingDouble(intercept)) : 0.0f;
    vlLog("slope: %f intercept: %f", slope_, intercept_);
}

void VLDicomFile::readTransferSyntax()
{
    // The original syntax is the one the file was stored in, and it stays the same when the pixels
    // are decompressed later. findUncompressedPixels picks the decoder by xfer_, so this has to
    // run before readPixels.
    const DcmXfer stored(dataset_->getOriginalXfer());
    xfer_ = stored.getXferID();
    xferName_ = stored.getXferName();
    xferKeyword_ = VLTransferSyntax::keyword(xfer_);
    xfer2_ = VLTransferSyntax::label(xfer_);
    vlLog("xferID: %s name: %s keyword: %s", xfer_.c_str(), xferName_.c_str(), xferKeyword_.c_str());
}

std::string VLDicomFile::readPixels()
{
    // Only these interpretations are converted; any other leaves the record without pixels.
    const bool grey = photinterpret_ == "MONOCHROME2" || photinterpret_ == "MONOCHROME1";
    const bool colour = !grey && photinterpret_ == "RGB";
    // An unset photinterpret_ equals none of the names and ends here too. This is not a refusal:
    // the file loads with its attributes and without data_.
    if (!grey && !colour)
        return {};
    // With a zero size the needed length would be 0, and the length checks in the conversions
    // would let an empty image through.
    if (width_ == 0 || height_ == 0)
        return "Rows or Columns is 0";
    // Sets pixelDataElement_, which both conversions use without checking it.
    const std::string unavailable = findUncompressedPixels();
    if (!unavailable.empty())
        return unavailable;
    return grey ? convertGrey() : convertColour();
}

std::string VLDicomFile::findUncompressedPixels()
{
    // A failed decompression is not returned at once. What decides is the state of the element
    // below, and this result only adds DCMTK's text to the message. It stays EC_Normal when no
    // decoder was prepared.
    OFCondition decompressed = EC_Normal;
    if (VLDecoderRegistry::prepareFor(xfer_))
        decompressed = dataset_->chooseRepresentation(EXS_LittleEndianExplicit, nullptr);

    DcmElement *element = nullptr;
    // Looked up after the decompression attempt, so that the check below sees the representation
    // it led to.
    if (dataset_->findAndGetElement(DCM_PixelData, element).bad() || !element)
        return missing("Pixel Data");
    // The cast is valid only for elements that identify themselves as DcmPixelData; other kinds
    // have no compressed representation to ask about.
    if (element->ident() == EVR_PixelData) {
        E_TransferSyntax current = EXS_Unknown;
        const DcmRepresentationParameter *parameter = nullptr;
        static_cast<DcmPixelData *>(element)->getCurrentRepresentationKey(current, parameter);
        // Covers both a syntax without a decoder and a decoder that failed. Compressed bytes must
        // not reach the conversions, which would take them for samples.
        if (DcmXfer(current).isEncapsulated())
            return "Pixel Data is still compressed (" + xferName_ + ")" +
                   (decompressed.bad() ? std::string(": ") + decompressed.text() : std::string());
    }
    pixelDataElement_ = element;
    return {};
}

// Turns one frame into 16-bit words, whatever the stored width. For 512 x 512 pixels count is
// 262144 and bytes 524288; stored data with 8 bits allocated needs only the first number, with 16
// bits the second.
std::string VLDicomFile::convertGrey()
{
    uint64_t count = 0, bytes = 0;
    if (!checkedProduct(width_, height_, count) || !checkedProduct(count, 2, bytes))
        return "image size overflows";
    if (bitsallocated_ != 8 && bitsallocated_ != 16)
        return "Bits Allocated " + std::to_string(bitsallocated_) + " is not supported for grey images";
    const uint64_t needed = bitsallocated_ == 8 ? count : bytes;
    // Longer data is accepted and only its first frame used. DCMTK's length is a 32-bit number, so
    // passing this check with 16 bits allocated also proves that bytes fits the Uint32 cast below.
    if (pixelDataElement_->getLength() < needed)
        return "Pixel Data is shorter than one frame";

    // The memory is not zeroed, so the conversion has to write all count words before the buffer
    // becomes data_.
    std::shared_ptr<VLBytes> converted = VLBytes::allocate(bytes);
    if (!converted)
        return "out of memory";
    VLGreyConversion conversion;
    conversion.bitsStored = bitsStored_;
    conversion.isSigned = pixelRep_ != 0;
    conversion.rescaling = rescaling_;
    conversion.slope = slope_;
    conversion.intercept = intercept_;
    conversion.monochrome1 = photinterpret_ == "MONOCHROME1";
    auto *target = reinterpret_cast<uint16_t *>(converted->mutableData());
    if (bitsallocated_ == 8) {
        // Points at memory owned by the element, so it is not freed here.
        Uint8 *samples = nullptr;
        if (pixelDataElement_->getUint8Array(samples).bad() || !samples)
            return "Pixel Data cannot be read";
        VLPixelConverter::convertGrey8(samples, target, count, conversion);
    } else {
        // The stored words go straight into the record's buffer (from the file
        // when DCMTK has not loaded them yet) and are converted there: one copy,
        // no buffer of DCMTK's own for them.
        if (pixelDataElement_->getPartialValue(target, 0, static_cast<Uint32>(bytes), nullptr, gLocalByteOrder).bad())
            return "Pixel Data cannot be read";
        // The words were requested in the machine's own byte order, so they can be masked and
        // rescaled without swapping.
        VLPixelConverter::convertGrey16(target, target, count, conversion);
    }
    // Assigned last, so no failure above can leave half-converted pixels in the record.
    data_ = std::move(converted);
    return {};
}

// Expands one frame from three bytes a pixel to four: 512 x 512 pixels take 786432 bytes in and
// 1048576 bytes out. The products are checked separately, as the larger target could overflow
// where the source does not.
std::string VLDicomFile::convertColour()
{
    uint64_t count = 0, sourceBytes = 0, targetBytes = 0;
    if (!checkedProduct(width_, height_, count) || !checkedProduct(count, 3, sourceBytes) ||
        !checkedProduct(count, 4, targetBytes))
        return "image size overflows";
    if (pixelDataElement_->getLength() < sourceBytes)
        return "Pixel Data is shorter than one frame";
    Uint8 *samples = nullptr;
    if (pixelDataElement_->getUint8Array(samples).bad() || !samples)
        return "Pixel Data cannot be read";
    std::shared_ptr<VLBytes> converted = VLBytes::allocate(targetBytes);
    if (!converted)
        return "out of memory";
    VLPixelConverter::convertRGB(samples, converted->mutableData(), count);
    data_ = std::move(converted);
    return {};
}
