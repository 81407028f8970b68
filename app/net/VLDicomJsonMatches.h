#pragma once

// Turns a QIDO-RS answer in the DICOM JSON model (an array of objects keyed
// by eight hex digits of the tag, each with "vr" and "Value") into matches
// holding the keywords asked for, in that order. Person names give their
// alphabetic form; several values are joined with "\"; numbers are written
// as integers when they are whole. A keyword the answer leaves out is kept
// with an empty value, so every match has the same fields.

#include "VLPacsClient.h"
#include "VLResult.h"

#include <QByteArray>

#include <string>
#include <vector>

class VLDicomJsonMatches {
public:
    static VLResult<std::vector<VLPacsMatch>> parse(const QByteArray &json, const std::vector<std::string> &keywords);

    // "PatientName" -> "00100010"; empty for a keyword the dictionary does not know.
    static std::string tagKey(const std::string &keyword);
};
