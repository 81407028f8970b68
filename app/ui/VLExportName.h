#pragma once

// The file name an export dialog suggests: the patient, the series number
// and what the file holds, "DOE_JOHN_S3_I42.png" for slice 42 of series 3,
// "DOE_JOHN_S3_cine.mp4" for a cine, "_3D" for a 3D view or its turn.
//
// The patient's name is cut down to letters, digits and hyphens (every other
// run of characters, the DICOM "^" and any path separator among them,
// becomes one "_"), so the name never leaves the folder chosen nor holds
// characters a file system or a shell would trip over. A part the files do
// not hold is left out; without a patient the name starts with the file that
// was opened, or "vlview".

#include <QString>

#include <cstdint>
#include <optional>
#include <string>

class VLExportName {
public:
    std::optional<std::string> patient;
    std::optional<int64_t> series;
    // Counted from 1, as the slice label shows it.
    std::optional<int64_t> slice;
    // What was opened (a file or folder name), for a volume without a patient.
    QString opened;

    // The longest stem taken from a name, in characters.
    static constexpr int longestStem = 64;

    // Letters, digits and hyphens of text, other runs as one "_", none at
    // either end; at most longestStem characters.
    static QString safe(const QString &text);

    QString picture() const;   // …_I42.png
    QString picture3D() const; // …_3D.png
    QString cine() const;      // …_cine.mp4
    QString turn3D() const;    // …_3D.mp4

private:
    // The patient (or the opened file, or "vlview") and the series.
    QString stem() const;
};
