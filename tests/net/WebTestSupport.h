#pragma once

// What the DICOMweb tests share: a Qt application for the network classes,
// DICOM instances written with DCMTK, and checks on a retrieve's folder.

#include <dcmtk/dcmdata/dcxfer.h>

#include <filesystem>
#include <string>
#include <vector>

namespace webtest {

// Qt Network needs an application object; made once, on first use.
void ensureCoreApplication();

struct Instance {
    std::string study = "1.2.826.0.1.3680043.9.7001.1";
    std::string series = "1.2.826.0.1.3680043.9.7001.1.1";
    std::string sop;
    std::string patientName = "DOE^JANE";
    std::string patientId = "VL-1";
    std::string studyDate = "20240315";
    std::string modality = "CT";
    unsigned size = 8; // rows and columns
    E_TransferSyntax xfer = EXS_LittleEndianExplicit;
};

// Writes the instance; JPEG-LS and other compressed syntaxes are encoded with DCMTK's codecs.
void writeInstance(const Instance &instance, const std::filesystem::path &file);

// File names in a folder, sorted; hidden ones included.
std::vector<std::string> namesIn(const std::filesystem::path &dir);

// Whether the file reads whole with DCMTK, has this SOP Instance UID, and its transfer syntax.
bool readsWhole(const std::filesystem::path &file, const std::string &sop, E_TransferSyntax *xfer = nullptr);

} // namespace webtest
