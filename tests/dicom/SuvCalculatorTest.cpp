/*
 * Checks the arithmetic that turns PET voxel values into SUV and the reading of its inputs from
 * DICOM files. A table of cases applies a change to one complete set of inputs and expects either
 * a factor or an exact failure text; further tests cover lean body mass, body surface and counts.
 * The last two write files to a temporary folder and read the inputs back, through a scanned stack
 * or from a single path.
 */
#include "PetFixture.h"
#include "TempDir.h"
#include "VLSeriesScan.h"
#include "VLSuvCalculator.h"
#include "VLSuvInputs.h"

#include <dcmtk/dcmdata/dcdatset.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace {

// The inputs of the usual F-18 scan: 370 MBq at 09:00, the series at 10:00.
VLSuvInputs usual()
{
    VLSuvInputs inputs;
    inputs.modality = "PT";
    inputs.units = "BQML";
    inputs.decayCorrection = "START";
    inputs.correctedImage = "NORM\\ATTN\\DECY";
    inputs.seriesDate = "20240305";
    inputs.seriesTime = "100000";
    // Acquisition times are seconds since midnight: 36000 is 10:00, the same moment as the Series
    // Time, so the usual scan starts one hour after the injection.
    inputs.acquisitions = {{"20240305", 36000.0}};
    inputs.startTime = "090000";
    inputs.totalDose = "370000000";
    inputs.halfLife = "6586.2";
    inputs.patientWeight = "70";
    return inputs;
}

// Weight in grams over the dose left after decay: after 3600 s, 2^-0.5466 = 0.6846 of the 370 MBq
// remains, giving 70000 / 253.3e6 = 2.763e-4. The constants repeat the weight, dose and half-life
// of usual(), so a change there has to be made here too.
double factorAfter(double seconds) { return 70000.0 / (370.0e6 * std::exp2(-seconds / 6586.2)); }

struct Case {
    // Becomes the gtest name suffix, so it may hold letters, digits and underscores only and must
    // differ from the other names.
    const char *name;
    std::function<void(VLSuvInputs &)> change;
    double factor;       // when the SUV is computed
    const char *missing; // else what the failure names
};

// The admin case expects zero seconds: its values are already corrected to the time of injection,
// so the full dose counts, 70000 / 370e6 = 1.892e-4. With START the dose is decayed to the start
// of the scan.
const Case cases[] = {
    {"usual", [](VLSuvInputs &) {}, factorAfter(3600), nullptr},
    {"admin", [](VLSuvInputs &i) { i.decayCorrection = "ADMIN"; }, factorAfter(0), nullptr},
    // The start DateTime wins over the time; its date may be the day before.
    {"dateTime", [](VLSuvInputs &i) { i.startDateTime = "20240305093000"; }, factorAfter(1800), nullptr},
    {"dateTimeDayBefore",
     [](VLSuvInputs &i) {
         // From 23:00 to 10:00 the next day is 11 h, or 39600 s.
         i.startDateTime = "20240304230000.000000";
         i.startTime = "230000";
     },
     factorAfter(11 * 3600), nullptr},
    // Offsets: the injection written in UTC, the series at +0100.
    {"dateTimeOffset",
     [](VLSuvInputs &i) {
         // 08:00 at +0000 is 09:00 at +0100, an hour before the series; comparing the clock digits
         // alone would give two hours.
         i.startDateTime = "20240305080000+0000";
         i.timezoneOffset = "+0100";
     },
     factorAfter(3600), nullptr},
    // The series time is when it was made; a slice acquired earlier starts the scan.
    {"earlierAcquisition",
     [](VLSuvInputs &i) { i.acquisitions = {{"20240305", 36000.0}, {"20240305", 34200.0}, {std::nullopt, 35000.0}}; },
     factorAfter(1800), nullptr},
    {"laterAcquisitionsOnly", [](VLSuvInputs &i) { i.acquisitions = {{"20240305", 40000.0}}; }, factorAfter(3600),
     nullptr},
    // Injected before midnight, scanned after: the start time is the evening before the Series Date.
    {"midnight",
     [](VLSuvInputs &i) {
         // Read on the Series Date, 23:30 would lie 23 hours after the scan at 00:30; taken a day
         // earlier it lies 3600 s before it. The startAfterScan case shows that a full DateTime
         // gets no such shift and fails instead.
         i.seriesDate = "20240306";
         i.seriesTime = "003000";
         i.acquisitions = {{"20240306", 1800.0}};
         i.startTime = "233000";
     },
     factorAfter(3600), nullptr},
    {"noWeight", [](VLSuvInputs &i) { i.patientWeight.reset(); }, 0, "no Patient Weight"},
    {"zeroWeight", [](VLSuvInputs &i) { i.patientWeight = "0"; }, 0, "bad Patient Weight (0)"},
    {"noDose", [](VLSuvInputs &i) { i.totalDose.reset(); }, 0, "no Radionuclide Total Dose"},
    {"zeroHalfLife", [](VLSuvInputs &i) { i.halfLife = "0"; }, 0, "bad Radionuclide Half Life (0)"},
    {"textHalfLife", [](VLSuvInputs &i) { i.halfLife = "F18"; }, 0, "bad Radionuclide Half Life (F18)"},
    {"noStart", [](VLSuvInputs &i) { i.startTime.reset(); }, 0, "no Radiopharmaceutical Start Time"},
    {"noSeriesTime", [](VLSuvInputs &i) { i.seriesTime.reset(); }, 0, "no Series Time"},
    {"startAfterScan", [](VLSuvInputs &i) { i.startDateTime = "20240305110000"; }, 0,
     "Radiopharmaceutical Start DateTime (20240305110000) after the scan"},
    {"noUnits", [](VLSuvInputs &i) { i.units.reset(); }, 0, "no Units"},
    {"otherUnits", [](VLSuvInputs &i) { i.units = "PROPCNTS"; }, 0, "Units PROPCNTS (not BQML, CNTS or GML)"},
    {"notDecayCorrected", [](VLSuvInputs &i) { i.correctedImage = "ATTN"; }, 0, "Corrected Image without DECY"},
    {"noDecayCorrection", [](VLSuvInputs &i) { i.decayCorrection = "NONE"; }, 0,
     "Decay Correction NONE (not START or ADMIN)"},
    {"countsWithPhilipsFactor",
     [](VLSuvInputs &i) {
         // The private factor is the SUV factor itself: 0.000551 comes back as it stands, although
         // dose, weight and times are present.
         i.units = "CNTS";
         i.philipsSuvScale = "0.000551";
     },
     0.000551, nullptr},
    {"countsWithoutPhilipsFactor", [](VLSuvInputs &i) { i.units = "CNTS"; }, 0,
     "no Philips SUV Scale Factor (7053,1000) for Units CNTS"},
    // GML is SUV already: no weight, dose or time is needed.
    {"gml",
     [](VLSuvInputs &i) {
         i.units = "GML";
         i.patientWeight.reset();
         i.startTime.reset();
     },
     1.0, nullptr},
    {"notPet", [](VLSuvInputs &i) { i.modality = "CT"; }, 0, "not PET (Modality CT)"},
};

class SuvCalculatorCase : public ::testing::TestWithParam<Case> {};

} // namespace

TEST_P(SuvCalculatorCase, GivesTheFactorOrNamesWhatIsMissing)
{
    VLSuvInputs inputs = usual();
    GetParam().change(inputs);
    const VLSuvResult result = VLSuvCalculator::compute(inputs);
    // A null text marks a case that must succeed; otherwise the reason has to match in full, the
    // value in brackets included.
    if (GetParam().missing) {
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.failure().reason, GetParam().missing);
        return;
    }
    ASSERT_TRUE(result.ok()) << result.failure().reason;
    EXPECT_NEAR(result.value().bodyWeight, GetParam().factor, GetParam().factor * 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Cases, SuvCalculatorCase, ::testing::ValuesIn(cases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(SuvCalculator, LeanBodyMassAndSurfaceNeedSexAndAPlausibleHeight)
{
    VLSuvInputs inputs = usual();
    inputs.patientSize = "1.75";
    inputs.patientSex = "F";
    VLSuvResult result = VLSuvCalculator::compute(inputs);
    ASSERT_TRUE(result.ok());
    const double bw = factorAfter(3600);
    // BMI is 70 / 3.0625 = 22.86, so lean mass is 648900 / 14357 = 45.2 kg and the body weight
    // factor shrinks by 45.2 / 70.
    const double bmi = 70.0 / (1.75 * 1.75);
    const double leanMass = 9270.0 * 70.0 / (8780.0 + 244.0 * bmi);
    ASSERT_TRUE(result.value().leanBodyMass);
    EXPECT_NEAR(*result.value().leanBodyMass, bw * leanMass / 70.0, 1e-12);
    // About 1.85 square metres, from kilograms and centimetres. The 10 below is a change of units:
    // 10000 square centimetres per square metre over 1000 g per kg.
    const double surface = 0.007184 * std::pow(70.0, 0.425) * std::pow(175.0, 0.725);
    ASSERT_TRUE(result.value().bodySurfaceArea);
    EXPECT_NEAR(*result.value().bodySurfaceArea, bw * surface * 10.0 / 70.0, 1e-12);

    // The lean mass formula depends on sex, so a value other than M or F leaves it empty; the
    // surface formula does not.
    inputs.patientSex = "O";
    result = VLSuvCalculator::compute(inputs);
    EXPECT_FALSE(result.value().leanBodyMass);
    EXPECT_TRUE(result.value().bodySurfaceArea);
    // Centimetres written where metres belong: no body size is guessed.
    inputs.patientSex = "M";
    inputs.patientSize = "175";
    result = VLSuvCalculator::compute(inputs);
    EXPECT_FALSE(result.value().leanBodyMass);
    EXPECT_FALSE(result.value().bodySurfaceArea);
}

TEST(SuvCalculator, CountsReadAsActivityThroughThePhilipsFactor)
{
    VLSuvInputs inputs = usual();
    inputs.units = "CNTS";
    inputs.philipsSuvScale = "0.0005";
    inputs.philipsActivityScale = "2.5";
    const VLSuvResult result = VLSuvCalculator::compute(inputs);
    ASSERT_TRUE(result.ok());
    // The unit stays CNTS although an activity scale is known; the scale is reported beside it.
    EXPECT_EQ(result.value().valueUnit, "CNTS");
    EXPECT_EQ(result.value().activityScale, 2.5);
}

TEST(SuvInputs, AreReadFromAScannedStackWithItsEarliestAcquisition)
{
    TempDir dir;
    PetFixture fixture;
    fixture.texts[DCM_AcquisitionTime] = "100000";
    fixture.save(dir.path());
    // One slice was acquired half an hour before the series time.
    PetFixture early = fixture;
    early.slices = 1;
    early.texts[DCM_AcquisitionTime] = "093000";
    // A place of its own along z: the scan must give one stack with four acquisitions, this one
    // included.
    early.texts[DCM_ImagePositionPatient] = "0\\0\\-2";
    DcmFileFormat file;
    early.fill(*file.getDataset(), 0);
    ASSERT_TRUE(file.saveFile((dir.path() / "early.dcm").c_str(), EXS_LittleEndianExplicit).good());

    const std::vector<VLStack> stacks = VLSeriesScan::scan(dir.path());
    ASSERT_EQ(stacks.size(), 1u);
    const VLResult<VLSuvInputs> inputs = VLSuvInputs::forStack(stacks[0]);
    ASSERT_TRUE(inputs.ok()) << inputs.failure().reason;
    EXPECT_EQ(inputs.value().units, "BQML");
    EXPECT_EQ(inputs.value().halfLife, "6586.2");
    EXPECT_EQ(inputs.value().acquisitions.size(), 4u);
    const VLSuvResult result = VLSuvCalculator::compute(inputs.value());
    ASSERT_TRUE(result.ok()) << result.failure().reason;
    // From the injection at 09:00 to 09:30 is 1800 s; counting to the series time would give 3600.
    EXPECT_NEAR(result.value().bodyWeight, factorAfter(1800), 1e-12);
    EXPECT_NEAR(result.value().decaySeconds, 1800.0, 1e-6);
}

TEST(SuvInputs, ReadThePhilipsPrivateFactorsWhereverTheirBlockSits)
{
    TempDir dir;
    PetFixture fixture;
    fixture.slices = 1;
    fixture.texts[DCM_Units] = "CNTS";
    // The creator text at element 0011 reserves block 11, so the factors sit at 1100 and 1109. The
    // failure text in the table names 1000, the place that goes with a creator at 0010.
    fixture.texts[DcmTagKey(0x7053, 0x0011)] = "Philips PET Private Group";
    fixture.texts[DcmTagKey(0x7053, 0x1100)] = "0.000551";
    fixture.texts[DcmTagKey(0x7053, 0x1109)] = "3.5";
    const auto paths = fixture.save(dir.path());
    const VLResult<VLSuvInputs> inputs = VLSuvInputs::read(paths[0]);
    ASSERT_TRUE(inputs.ok());
    EXPECT_EQ(inputs.value().philipsSuvScale, "0.000551");
    EXPECT_EQ(inputs.value().philipsActivityScale, "3.5");

    EXPECT_FALSE(VLSuvInputs::read(dir / "absent.dcm").ok());
}
