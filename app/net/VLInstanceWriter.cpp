#include "VLInstanceWriter.h"

#include "VLUid.h"

#include <dcmtk/dcmdata/dcdatset.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>

#include <memory>
#include <string>
#include <system_error>

#include <unistd.h>

namespace {

constexpr std::string_view temporaryPrefix = ".incoming-";

// Temporary names are unique in the process, also across writers into one folder.
std::atomic<uint64_t> serial{0};

std::string ownPrefix()
{
    return std::string(temporaryPrefix) + std::to_string(::getpid()) + "-";
}

} // namespace

VLInstanceWriter::VLInstanceWriter(std::filesystem::path dir) : dir_(std::move(dir)) {}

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
    const std::filesystem::path finalPath = dir_ / (uid + ".dcm");
    const std::filesystem::path temporary =
        dir_ / (ownPrefix() + std::to_string(serial++));
    const OFCondition saved = file.saveFile(OFFilename(temporary.c_str()), xfer, EET_ExplicitLength);
    std::error_code error;
    if (saved.bad()) {
        std::filesystem::remove(temporary, error);
        ++refused_;
        return VLFailure{"cannot write " + finalPath.string() + ": " + saved.text()};
    }
    const uint64_t size = std::filesystem::file_size(temporary, error);
    std::filesystem::rename(temporary, finalPath, error);
    if (error) {
        std::filesystem::remove(temporary, error);
        ++refused_;
        return VLFailure{"cannot write " + finalPath.string() + ": " + error.message()};
    }
    ++files_;
    bytes_ += size;
    return size;
}

void VLInstanceWriter::removeTemporaries(const std::filesystem::path &dir)
{
    // This process's own are being written by another retrieve into the same
    // folder; a writer never leaves one behind once write() has returned.
    const std::string own = ownPrefix();
    std::error_code error;
    for (const auto &entry : std::filesystem::directory_iterator(dir, error)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(temporaryPrefix, 0) == 0 && name.rfind(own, 0) != 0)
            std::filesystem::remove(entry.path(), error);
    }
}
