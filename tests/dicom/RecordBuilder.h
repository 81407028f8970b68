/*
 * Builds header records through chained setters, so a table row states just the fields its case is
 * about. The constructor fills in a 4 x 4 axial slice and leaves position and numbers unset; each
 * setter overwrites part of the record and returns the builder. The conversion operator copies the
 * record out, which lets a chain stand directly in a list of VLHeaderRecord.
 */
#pragma once

// In-memory header records for the grouping and ordering tables.

#include "VLHeaderRecord.h"

#include <cmath>
#include <string>

inline const std::array<double, 6> axial{1, 0, 0, 0, 1, 0};

struct RecordBuilder {
    VLHeaderRecord record;

    explicit RecordBuilder(size_t fileIndex)
    {
        record.fileIndex = fileIndex;
        // Appends: operator+ on these strings trips a false -Wrestrict in GCC 12.
        record.path = std::string("file").append(std::to_string(fileIndex));
        // Builders share study and series by default while the SOP UID follows the index, so
        // records join one series without being duplicates until a case says otherwise.
        record.studyUID = "1.2.3";
        record.seriesUID = "1.2.3.1";
        record.sopUID = std::string("1.2.3.1.").append(std::to_string(fileIndex));
        record.rows = record.columns = 4;
        record.orientation = axial;
    }
    // Leaving out the number clears an earlier one.
    RecordBuilder &series(const std::string &uid, std::optional<int64_t> number = std::nullopt)
    {
        record.seriesUID = uid;
        record.seriesNumber = number;
        return *this;
    }
    RecordBuilder &study(std::string uid, std::string date)
    {
        record.studyUID = std::move(uid);
        record.studyDate = std::move(date);
        return *this;
    }
    RecordBuilder &sop(const std::string &uid) { record.sopUID = uid; return *this; }
    RecordBuilder &size(uint16_t rows, uint16_t columns) { record.rows = rows; record.columns = columns; return *this; }
    RecordBuilder &instance(int64_t number) { record.instanceNumber = number; return *this; }
    RecordBuilder &at(double x, double y, double z) { record.position = std::array<double, 3>{x, y, z}; return *this; }
    RecordBuilder &facing(const std::array<double, 6> &cosines) { record.orientation = cosines; return *this; }
    RecordBuilder &noOrientation() { record.orientation.reset(); return *this; }
    operator VLHeaderRecord() const { return record; }
};
