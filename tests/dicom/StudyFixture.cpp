/*
 * Writes small DICOM studies to disk. axialSeries describes the slices, StudySlice::save turns a
 * description into a SliceFile and writes it, and writeDicomDir then indexes files that must
 * already be in the folder. replaceReference edits a finished DICOMDIR, for instance to make it
 * point elsewhere. The two DICOMDIR functions throw when DCMTK reports a failure.
 */
#include "StudyFixture.h"

#include "SeriesFixture.h"

#include <dcmtk/dcmdata/dcddirif.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcdicdir.h>

#include <cstdio>
#include <stdexcept>

namespace {

// Appends instead of operator+, which trips a false -Wrestrict in GCC 12.
std::string joined(const std::string &head, const char *separator, size_t number)
{
    std::string text = head;
    text += separator;
    text += std::to_string(number);
    return text;
}

std::string triple(const std::array<double, 3> &values)
{
    // The backslash separates values in DICOM text, so (-10, -20, 2.5) becomes "-10\-20\2.5". Six
    // significant digits keep each number to 13 characters at most, well within the buffer.
    char text[96];
    std::snprintf(text, sizeof text, "%.6g\\%.6g\\%.6g", values[0], values[1], values[2]);
    return text;
}

void replaceIn(DcmDirectoryRecord &record, const std::string &from, const std::string &to)
{
    // A file ID has one value per path component, so the whole array is read and compared, with
    // backslashes between components. Records without a file ID are passed over, but their
    // children are still searched.
    OFString value;
    if (record.findAndGetOFStringArray(DCM_ReferencedFileID, value).good() && value == from.c_str())
        record.putAndInsertString(DCM_ReferencedFileID, to.c_str());
    for (unsigned long i = 0; i < record.cardSub(); ++i)
        replaceIn(*record.getSub(i), from, to);
}

} // namespace

void StudySlice::save(const std::filesystem::path &folder) const
{
    SliceFile slice{name, std::to_string(instance), rows, columns, static_cast<uint16_t>(instance), "MONOCHROME2",
                    texts};
    // What a DICOMDIR's patient, study and series records need; the slice's own
    // texts win. Inserted whole, as assigning C strings into the map trips a
    // false -Wrestrict in GCC 12.
    const std::map<DcmTagKey, std::string> identity = {
        {DCM_StudyInstanceUID, study},   {DCM_SeriesInstanceUID, series},
        {DCM_SOPInstanceUID, joined(series, ".", static_cast<size_t>(instance))},
        {DCM_PatientID, "P1"},           {DCM_PatientName, "DOE^JANE"},
        {DCM_StudyDate, "20240102"},     {DCM_StudyTime, "101010"},
        {DCM_StudyID, "1"},              {DCM_AccessionNumber, "A1"},
        {DCM_SeriesNumber, "1"}};
    // insert leaves keys that exist untouched, which is what lets the slice's own texts win.
    slice.texts.insert(identity.begin(), identity.end());
    // Position and orientation work the other way round and replace an entry in texts. Without a
    // position, or with an empty orientation, nothing is added for that tag.
    if (position)
        slice.texts[DCM_ImagePositionPatient] = triple(*position);
    if (!orientation.empty())
        slice.texts[DCM_ImageOrientationPatient] = orientation;
    slice.save(folder);
}

std::vector<StudySlice> axialSeries(const std::string &prefix, const std::string &series, size_t count, double step)
{
    std::vector<StudySlice> slices;
    for (size_t i = 0; i < count; ++i) {
        StudySlice slice;
        slice.name = joined(prefix, "", i + 1);
        slice.series = series;
        slice.instance = static_cast<int>(i + 1);
        // With step -2.5, five slices lie at z = 5, 2.5, 0, -2.5 and -5, so the highest instance
        // number is the lowest slice.
        slice.position = std::array<double, 3>{-10.0, -20.0, 5.0 + static_cast<double>(i) * step};
        slices.push_back(slice);
    }
    return slices;
}

void writeDicomDir(const std::filesystem::path &folder, const std::vector<std::string> &files)
{
    DicomDirInterface dicomdir;
    // Lets DCMTK make up values for mandatory attributes that the files lack, instead of refusing
    // them.
    dicomdir.enableInventMode();
    const std::filesystem::path target = folder / "DICOMDIR";
    OFCondition status = dicomdir.createNewDicomDir(DicomDirInterface::AP_GeneralPurpose, target.c_str());
    // The first failure stops further additions and the writing, so its status is the one thrown.
    for (const std::string &file : files)
        if (status.good())
            status = dicomdir.addDicomFile(file.c_str(), folder.c_str());
    if (status.good())
        status = dicomdir.writeDicomDir();
    if (status.bad())
        throw std::runtime_error(std::string("cannot write DICOMDIR: ") + status.text());
}

void replaceReference(const std::filesystem::path &dicomdir, const std::string &from, const std::string &to)
{
    DcmDicomDir directory(dicomdir.c_str());
    // The root record covers the whole tree, so every record with the old file ID is changed
    // before the directory is written back.
    replaceIn(directory.getRootRecord(), from, to);
    const OFCondition status = directory.write();
    if (status.bad())
        throw std::runtime_error(std::string("cannot rewrite DICOMDIR: ") + status.text());
}
