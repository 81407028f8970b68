#include "VLWebPartWriter.h"

#include "VLUid.h"

#include "VLLog.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>

#include <system_error>
#include <utility>

namespace {
constexpr Uint32 headerValueBytes = 4096;
}

VLWebPartWriter::VLWebPartWriter(std::filesystem::path dir) : dir_(std::move(dir)) {}

VLWebPartWriter::~VLWebPartWriter()
{
    abandonPart();
}

bool VLWebPartWriter::beginPart()
{
    abandonPart();
    // A hidden name that no UID can take, in the final folder so the rename
    // that files it is atomic.
    part_ = std::make_unique<QTemporaryFile>(QString::fromStdString((dir_ / ".incoming-XXXXXX.part").string()));
    if (!part_->open()) {
        error_ = "cannot write in " + dir_.string() + ": " + part_->errorString().toStdString();
        part_.reset();
        return false;
    }
    partBytes_ = 0;
    return true;
}

bool VLWebPartWriter::partData(const char *data, size_t size)
{
    if (!part_)
        return true;
    if (part_->write(data, qint64(size)) != qint64(size)) {
        error_ = "cannot write in " + dir_.string() + ": " + part_->errorString().toStdString();
        return false;
    }
    partBytes_ += size;
    return true;
}

bool VLWebPartWriter::endPart()
{
    if (!part_)
        return true;
    if (!part_->flush()) {
        error_ = "cannot write in " + dir_.string() + ": " + part_->errorString().toStdString();
        return false;
    }
    const std::filesystem::path partPath = part_->fileName().toStdString();
    const std::string uid = readSopInstanceUid(partPath);
    if (uid.empty())
        return refuse("a part that is not a DICOM instance with a SOP Instance UID");
    if (!VLUid::isValid(uid))
        return refuse("an instance whose SOP Instance UID is not a valid UID");
    const QString finalName = QString::fromStdString((dir_ / (uid + ".dcm")).string());
    // Readable like any other file the user keeps (temporary files start private).
    part_->setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                          QFileDevice::ReadOther);
    QFile::remove(finalName); // a second copy of the same instance replaces the first
    if (!part_->rename(finalName)) {
        error_ = "cannot file an instance in " + dir_.string() + ": " + part_->errorString().toStdString();
        return false;
    }
    part_->setAutoRemove(false);
    part_.reset();
    ++files_;
    bytes_ += partBytes_;
    return true;
}

void VLWebPartWriter::abandonPart()
{
    part_.reset(); // QTemporaryFile removes its file
}

bool VLWebPartWriter::refuse(const char *why)
{
    // The offending text is not logged: it came from outside and may be anything.
    vlLog("DICOMweb: refused %s", why);
    ++failed_;
    abandonPart();
    return true;
}

std::string VLWebPartWriter::readSopInstanceUid(const std::filesystem::path &file)
{
    // Values longer than a few kilobytes (the pixel data) are left on disk:
    // only the header is read into memory.
    DcmFileFormat format;
    if (format.loadFile(file.c_str(), EXS_Unknown, EGL_noChange, headerValueBytes).bad())
        return {};
    OFString uid;
    if (format.getDataset()->findAndGetOFString(DCM_SOPInstanceUID, uid).bad())
        return {};
    return std::string(uid.c_str());
}
