#pragma once

// Standardized uptake values of a PET series, by the vendor-neutral
// calculation the Quantitative Imaging Biomarkers Alliance publishes. The
// result is a factor: SUV = value × factor, the value read through the
// modality LUT in the series' own units.
//
// - The pixels must be corrected for attenuation and decay (Corrected Image
//   holds ATTN and DECY), decayed to the start of the scan (Decay Correction
//   START) or to the injection (ADMIN).
// - Units BQML: the injected dose (Radionuclide Total Dose, Bq) decays with
//   Radionuclide Half Life from the injection (Radiopharmaceutical Start
//   DateTime, else Radiopharmaceutical Start Time on the Series Date) to the
//   scan (Series Date and Time, unless an acquisition of the series began
//   earlier: then the earliest acquisition); factor = weight in g / decayed
//   dose. With ADMIN the dose is taken as injected. A start time without a
//   date that falls after the scan's time of day was the evening before.
// - Units CNTS: the Philips SUV Scale Factor (7053,1000); its Activity
//   Concentration Scale Factor (7053,1009), when given, reads counts as Bq/ml.
// - Units GML: the values are SUVbw already.
// - SUVlbm (lean body mass, Janmahasatian) and SUVbsa (body surface area,
//   DuBois, in cm²/ml) when Patient Sex (for SUVlbm) and a plausible Patient
//   Size (m) are given.
//
// An input that is missing or cannot be read gives no SUV and a failure
// naming it ("no Patient Weight", "bad Radionuclide Half Life (0)"); no
// weight, dose or time is ever assumed.

#include "VLResult.h"
#include "VLSuvInputs.h"

#include <optional>
#include <string>

struct VLSuvFactors {
    double bodyWeight = 0.0; // SUVbw = value × bodyWeight
    std::optional<double> leanBodyMass;
    std::optional<double> bodySurfaceArea;
    // The unit of the values the factors apply to: "Bq/ml", "CNTS" or "g/ml".
    std::string valueUnit;
    // Bq/ml per count, for CNTS with the Philips activity factor.
    std::optional<double> activityScale;
    // Seconds the dose decayed from the injection to the scan (0 for ADMIN,
    // CNTS and GML).
    double decaySeconds = 0.0;
};

using VLSuvResult = VLResult<VLSuvFactors>;

class VLSuvCalculator {
public:
    static VLSuvResult compute(const VLSuvInputs &inputs);
    // The unit a reader knows the Units attribute by: "Bq/ml" for BQML,
    // "g/ml" for GML, else the attribute as written.
    static std::string unitText(const std::string &units);

private:
    static VLSuvResult fromActivity(const VLSuvInputs &inputs);
    static VLSuvResult fromCounts(const VLSuvInputs &inputs);
    static void addBodySize(const VLSuvInputs &inputs, VLSuvFactors &factors);
};
