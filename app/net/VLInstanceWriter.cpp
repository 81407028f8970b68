#include "VLInstanceWriter.h"

#include "VLUid.h"

#include "VLLog.h"

#include <dcmtk/dcmdata/dcdatset.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>

#include <cerrno>
#include <cstring>
#include <system_error>
#include <utility>

#include <unistd.h>

namespace {

constexpr std::string_view temporaryPrefix = ".incoming-";
// A streamed part's values longer than this (the pixel data) stay on disk
// while its SOP Instance UID is read: only the header comes into memory.
constexpr Uint32 headerValueBytes = 4096;

// Temporary names are unique in the process, also across writers into one folder.
std::atomic<uint64_t> serial{0};

std::string ownPrefix()
{
    return std::string(temporaryPrefix) + std::to_string(::getpid()) + "-";
}

// Empty when the file is not a DICOM file with a SOP Instance UID.
std::string readSopInstanceUid(const std::filesystem::path &file)
{
    DcmFileFormat format;
    if (format.loadFile(file.c_str(), EXS_Unknown, EGL_noChange, headerValueBytes).bad())
        return {};
    OFString uid;
    if (format.getDataset()->findAndGetOFString(DCM_SOPInstanceUID, uid).bad())
        return {};
    return std::string(uid.c_str());
}

} // namespace

VLInstanceWriter::VLInstanceWriter(std::filesystem::path dir) : dir_(std::move(dir)) {}

VLInstanceWriter::~VLInstanceWriter()
{
    abandonPart();
}

VLResult<uint64_t> VLInstanceWriter::write(DcmDataset *dataset)
{
    if (dataset == nullptr) {
        ++refused_;
        return VLFailure{"an instance arrived without a dataset"};
    }
    OFString uid;
    dataset->findAndGetOFString(DCM_SOPInstanceUID, uid);
    if (!VLUid::isValid(std::string_view(uid.c_str(), uid.size()))) {
        delete dataset;
        ++refused_;
        return VLFailure{"an instance whose SOP Instance UID \"" + std::string(uid.c_str()) +
                         "\" is not a valid UID was refused"};
    }
    return writeValid(dataset, uid.c_str());
}

VLResult<uint64_t> VLInstanceWriter::writeValid(DcmDataset *dataset, const std::string &uid)
{
    // The file format takes the dataset over; the network's transfer syntax is kept.
    // A dataset made here rather than read has no transfer syntax of its own yet.
    const E_TransferSyntax original = dataset->getOriginalXfer();
    const E_TransferSyntax xfer = original == EXS_Unknown ? EXS_LittleEndianExplicit : original;
    // The dataset's length plus room for the file's preamble and meta header.
    const uint64_t estimate = dataset->calcElementLength(xfer, EET_ExplicitLength) + 1024;
    if (limit_ != 0 && bytes_ + estimate > limit_) {
        delete dataset;
        overLimit_ = true;
        ++refused_;
        return VLFailure{"the retrieve would exceed the cache limit"};
    }
    DcmFileFormat file(dataset, OFFalse);
    auto refused = [&](const std::string &why) {
        ++refused_;
        return VLFailure{"cannot write " + (dir_ / (uid + ".dcm")).string() + ": " + why};
    };
    const std::filesystem::path temporary = nextTemporary();
    const OFCondition saved = file.saveFile(OFFilename(temporary.c_str()), xfer, EET_ExplicitLength);
    if (saved.bad()) {
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        return refused(saved.text());
    }
    const VLResult<uint64_t> filed = fileAs(temporary, uid);
    if (!filed.ok())
        return refused(filed.failure().reason);
    return filed;
}

std::filesystem::path VLInstanceWriter::nextTemporary() const
{
    return dir_ / (ownPrefix() + std::to_string(serial++));
}

// Gives a whole temporary file the instance's name and counts it; on failure
// the temporary file is gone and the reason is the system's.
VLResult<uint64_t> VLInstanceWriter::fileAs(const std::filesystem::path &temporary, const std::string &uid)
{
    std::error_code error;
    const uint64_t size = std::filesystem::file_size(temporary, error);
    // A second copy of the same instance replaces the first.
    std::filesystem::rename(temporary, dir_ / (uid + ".dcm"), error);
    if (error) {
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        return VLFailure{error.message()};
    }
    ++files_;
    bytes_ += size;
    return size;
}

bool VLInstanceWriter::beginPart()
{
    abandonPart();
    partPath_ = nextTemporary();
    // "x": a file already there is never written into.
    part_ = std::fopen(partPath_.c_str(), "wbx");
    if (part_ == nullptr)
        return cannotWrite(std::strerror(errno));
    return true;
}

bool VLInstanceWriter::partData(const char *data, size_t size)
{
    if (part_ == nullptr)
        return true;
    if (std::fwrite(data, 1, size, part_) != size)
        return cannotWrite(std::strerror(errno));
    return true;
}

bool VLInstanceWriter::endPart()
{
    if (part_ == nullptr)
        return true;
    const bool flushed = std::fflush(part_) == 0;
    const int why = errno;
    const bool closed = std::fclose(part_) == 0;
    part_ = nullptr;
    if (!flushed || !closed)
        return cannotWrite(std::strerror(flushed ? errno : why));
    const std::string uid = readSopInstanceUid(partPath_);
    if (uid.empty())
        return refusePart("a part that is not a DICOM instance with a SOP Instance UID");
    if (!VLUid::isValid(uid))
        return refusePart("an instance whose SOP Instance UID is not a valid UID");
    const VLResult<uint64_t> filed = fileAs(partPath_, uid);
    partPath_.clear();
    if (!filed.ok()) {
        error_ = "cannot file an instance in " + dir_.string() + ": " + filed.failure().reason;
        return false;
    }
    return true;
}

void VLInstanceWriter::abandonPart()
{
    if (part_ != nullptr) {
        std::fclose(part_);
        part_ = nullptr;
    }
    if (!partPath_.empty()) {
        std::error_code ignored;
        std::filesystem::remove(partPath_, ignored);
        partPath_.clear();
    }
}

bool VLInstanceWriter::refusePart(const char *why)
{
    // Parts come from DICOMweb streams only. The offending text is not
    // logged: it came from outside and may be anything.
    vlWarn("DICOMweb: refused %s", why);
    ++refused_;
    abandonPart();
    return true;
}

bool VLInstanceWriter::cannotWrite(const std::string &why)
{
    error_ = "cannot write in " + dir_.string() + ": " + why;
    abandonPart();
    return false;
}

void VLInstanceWriter::removeTemporaries(const std::filesystem::path &dir)
{
    // This process's own are being written by another retrieve into the same
    // folder; a writer never leaves one behind once it has filed or dropped it.
    const std::string own = ownPrefix();
    std::error_code error;
    for (const auto &entry : std::filesystem::directory_iterator(dir, error)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(temporaryPrefix, 0) == 0 && name.rfind(own, 0) != 0)
            std::filesystem::remove(entry.path(), error);
    }
}
