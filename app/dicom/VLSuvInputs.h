#pragma once

// What a PET series says about its standardized uptake values, as written:
// the units and corrections of its pixels, when it was acquired, the dose
// injected and its decay, the patient's weight, height and sex, and the
// Philips scale factors for series stored in counts. Values are kept as the
// file writes them (trimmed text), so that the calculation can tell an
// attribute that is absent from one that cannot be read, and name either.
// Nothing is assumed here; an absent attribute stays empty.

#include "VLResult.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

class DcmItem;
struct VLStack;

struct VLSuvInputs {
    // An acquisition of the series, for the earliest one: the date is the
    // slice's Acquisition Date, else empty (the Series Date then stands in).
    struct Acquisition {
        std::optional<std::string> date;
        double secondsOfDay = 0.0;
    };

    std::string modality;
    std::optional<std::string> units;           // Units (0054,1001): BQML, CNTS, GML ...
    std::optional<std::string> decayCorrection; // Decay Correction (0054,1102): START, ADMIN, NONE
    std::optional<std::string> correctedImage;  // Corrected Image (0028,0051), values joined with '\'
    std::optional<std::string> seriesDate;
    std::optional<std::string> seriesTime;
    std::optional<std::string> timezoneOffset; // Timezone Offset From UTC, "+HHMM"
    std::vector<Acquisition> acquisitions;

    // The first item of the Radiopharmaceutical Information Sequence.
    std::optional<std::string> startDateTime; // Radiopharmaceutical Start DateTime
    std::optional<std::string> startTime;     // Radiopharmaceutical Start Time
    std::optional<std::string> totalDose;     // Radionuclide Total Dose, Bq
    std::optional<std::string> halfLife;      // Radionuclide Half Life, s

    std::optional<std::string> patientWeight; // kg
    std::optional<std::string> patientSize;   // m
    std::optional<std::string> patientSex;    // M, F, O

    // Philips PET Private Group (7053,xx00) and (7053,xx09).
    std::optional<std::string> philipsSuvScale;
    std::optional<std::string> philipsActivityScale;

    // From one file's data set; the file's own acquisition is its one entry
    // in acquisitions.
    static VLSuvInputs fromDataset(DcmItem &dataset);
    // From a file, read up to its pixels; the reason when it cannot be read.
    static VLResult<VLSuvInputs> read(const std::filesystem::path &path);
    // From a scanned stack: its first file, with the acquisitions of every
    // slice the scan gave (their earliest may come before the series time).
    static VLResult<VLSuvInputs> forStack(const VLStack &stack);
};
