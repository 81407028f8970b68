/*
 * Turns a DICOMDIR's record tree into a flat list of file paths with their study and series UIDs.
 * read first makes sure that the file exists and declares the media directory class, then Walk
 * descends from the root record and passes each Referenced File ID to resolve. There the ID is
 * split into components, checked against the root, matched to a spelling on disk and checked once
 * more. A refused or missing reference costs only its own entry; the walk goes on.
 */
#include "VLDicomDirReader.h"

#include "VLLog.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcdicdir.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcmetinf.h>
#include <dcmtk/dcmdata/dcuid.h>

#include <algorithm>
#include <cctype>
#include <optional>

namespace {

// The components of a Referenced File ID ("DIR1\IM1"), or nothing when one of
// them could step out of the folder or name it ambiguously.
std::optional<std::filesystem::path> relativePath(const std::string &fileID)
{
    std::filesystem::path relative;
    size_t start = 0;
    // The bound is inclusive so that an empty ID or a trailing backslash still yields an empty
    // component and is refused: for "DIR1\" (length 5) the second pass starts at 5 and finds
    // nothing. For "DIR1\IM1" start takes the values 0, 5 and 9, which ends the loop.
    while (start <= fileID.size()) {
        const size_t end = std::min(fileID.find('\\', start), fileID.size());
        const std::string component = fileID.substr(start, end - start);
        if (component.empty() || component == "." || component == ".." || component.find('/') != std::string::npos)
            return std::nullopt;
        relative /= component;
        start = end + 1;
    }
    return relative;
}

bool isInside(const std::filesystem::path &root, const std::filesystem::path &candidate)
{
    std::error_code error;
    const std::filesystem::path base = std::filesystem::weakly_canonical(root, error);
    if (error)
        return false;
    const std::filesystem::path resolved = std::filesystem::weakly_canonical(candidate, error);
    if (error)
        return false;
    // Compared component by component, not as text: with the root /cd/ab, the path /cd/abc/x
    // differs at "ab" and is outside, though its text begins with the root's.
    const auto mismatch = std::mismatch(base.begin(), base.end(), resolved.begin(), resolved.end());
    return mismatch.first == base.end();
}

// Media written on other systems often name "IM1" as "im1" on disk.
std::filesystem::path existingSpelling(const std::filesystem::path &root, const std::filesystem::path &relative)
{
    std::error_code error;
    if (std::filesystem::is_regular_file(root / relative, error))
        return root / relative;
    std::string lower = relative.string();
    // Only the all-lowercase spelling is tried. The unsigned char parameter keeps bytes above 127
    // from reaching tolower as negative values, which would be undefined behaviour.
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    if (std::filesystem::is_regular_file(root / lower, error))
        return root / lower;
    return {};
}

std::string recordText(DcmDirectoryRecord &record, const DcmTagKey &tag)
{
    // The array getter joins all values with backslashes; a single-value getter would return only
    // "DIR1" of "DIR1\IM1".
    OFString value;
    if (record.findAndGetOFStringArray(tag, value).bad())
        return {};
    return std::string(value.c_str(), value.length());
}

struct Walk {
    std::filesystem::path root;
    std::vector<VLFoundFile> &files;

    // study and series are passed by value, so a record's UIDs reach its descendants but not its
    // siblings.
    void visit(DcmDirectoryRecord &record, std::string study, std::string series)
    {
        if (record.getRecordType() == ERT_Study)
            study = recordText(record, DCM_StudyInstanceUID);
        if (record.getRecordType() == ERT_Series)
            series = recordText(record, DCM_SeriesInstanceUID);
        const std::string fileID = recordText(record, DCM_ReferencedFileID);
        if (!fileID.empty()) {
            std::filesystem::path path = VLDicomDirReader::resolve(root, fileID);
            if (!path.empty())
                files.push_back({std::move(path), study, series});
        }
        for (unsigned long i = 0; i < record.cardSub(); ++i)
            if (DcmDirectoryRecord *child = record.getSub(i))
                visit(*child, study, series);
    }
};

} // namespace

std::filesystem::path VLDicomDirReader::resolve(const std::filesystem::path &root, const std::string &fileID)
{
    const std::optional<std::filesystem::path> relative = relativePath(fileID);
    if (!relative || !isInside(root, root / *relative)) {
        vlWarn("DICOMDIR reference %s leaves the DICOMDIR's folder; refused.", fileID.c_str());
        return {};
    }
    std::filesystem::path path = existingSpelling(root, *relative);
    if (path.empty()) {
        vlWarn("DICOMDIR reference %s names a missing file; skipped.", fileID.c_str());
        return {};
    }
    // The file itself may be a link that leads out of the tree.
    if (!isInside(root, path)) {
        vlWarn("DICOMDIR reference %s leaves the DICOMDIR's folder; refused.", fileID.c_str());
        return {};
    }
    return path;
}

bool VLDicomDirReader::read(const std::filesystem::path &dicomdir, std::vector<VLFoundFile> &files)
{
    std::error_code error;
    // DcmDicomDir starts a new, empty directory for a name that does not exist;
    // only an existing file is handed to it.
    if (!std::filesystem::is_regular_file(dicomdir, error))
        return false;
    DcmDicomDir directory(dicomdir.c_str());
    OFString sopClass;
    DcmMetaInfo *meta = directory.getDirFileFormat().getMetaInfo();
    if (directory.error().bad() || !meta ||
        meta->findAndGetOFString(DCM_MediaStorageSOPClassUID, sopClass).bad() ||
        sopClass != UID_MediaStorageDirectoryStorage) {
        vlWarn("%s is not a readable DICOMDIR; scanning its folder instead.", dicomdir.c_str());
        return false;
    }
    // Made absolute first, because a bare "DICOMDIR" has an empty parent path.
    Walk walk{std::filesystem::absolute(dicomdir, error).parent_path(), files};
    walk.visit(directory.getRootRecord(), {}, {});
    return true;
}
