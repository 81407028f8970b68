#include "VLSuvCalculator.h"

#include "VLDimensionValues.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace {

constexpr double secondsPerDay = 86400.0;

// A decimal string as DICOM writes one (DS): the whole text a finite number.
std::optional<double> decimal(const std::string &text)
{
    double value = 0.0;
    const char *begin = text.data(), *end = text.data() + text.size();
    if (begin != end && *begin == '+')
        ++begin;
    const auto [stop, error] = std::from_chars(begin, end, value);
    if (begin == end || error != std::errc() || stop != end || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// A positive number, or the failure naming the attribute: absent, or unreadable.
VLResult<double> positive(const std::optional<std::string> &text, const std::string &name)
{
    if (!text)
        return VLFailure{"no " + name};
    const std::optional<double> value = decimal(*text);
    if (!value || *value <= 0.0)
        return VLFailure{"bad " + name + " (" + *text + ")"};
    return *value;
}

// Days from 1970-01-01 of a civil date (the proleptic Gregorian calendar).
int64_t daysFromCivil(int64_t year, int64_t month, int64_t day)
{
    year -= month <= 2;
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const int64_t yearOfEra = year - era * 400;
    const int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

// A DA value (YYYYMMDD) as the seconds of its midnight.
std::optional<double> dateSeconds(const std::string &text)
{
    if (text.size() < 8 || !std::all_of(text.begin(), text.begin() + 8, [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    const int64_t year = std::stoll(text.substr(0, 4)), month = std::stoll(text.substr(4, 2)),
                  day = std::stoll(text.substr(6, 2));
    if (month < 1 || month > 12 || day < 1 || day > 31)
        return std::nullopt;
    return double(daysFromCivil(year, month, day)) * secondsPerDay;
}

// A UTC offset "+HHMM" or "-HHMM" in seconds.
std::optional<double> offsetSeconds(const std::string &text)
{
    if (text.size() != 5 || (text[0] != '+' && text[0] != '-'))
        return std::nullopt;
    const std::optional<double> hours = decimal(text.substr(1, 2)), minutes = decimal(text.substr(3, 2));
    if (!hours || !minutes)
        return std::nullopt;
    return (text[0] == '-' ? -1.0 : 1.0) * (*hours * 3600.0 + *minutes * 60.0);
}

// A DT value (YYYYMMDDHHMMSS.FFFFFF&ZZXX, a time at least to the hour) on the
// series' clock: an offset it names is taken to the series' own offset when
// that is known, else the two are read as the same local time.
std::optional<double> dateTimeSeconds(const std::string &text, const std::optional<std::string> &seriesOffset)
{
    const std::optional<double> day = dateSeconds(text);
    const std::optional<double> time = VLDimensionValues::secondsOfDateTime(text);
    if (!day || !time)
        return std::nullopt;
    double seconds = *day + *time;
    const size_t sign = text.find_first_of("+-", 8);
    if (sign != std::string::npos && seriesOffset) {
        const std::optional<double> own = offsetSeconds(text.substr(sign)), series = offsetSeconds(*seriesOffset);
        if (!own)
            return std::nullopt;
        if (series)
            seconds += *series - *own;
    }
    return seconds;
}

bool hasValue(const std::string &values, const std::string &wanted)
{
    size_t start = 0;
    while (start <= values.size()) {
        const size_t end = std::min(values.find('\\', start), values.size());
        std::string value = values.substr(start, end - start);
        value.erase(0, value.find_first_not_of(' '));
        value.erase(value.find_last_not_of(' ') + 1);
        if (value == wanted)
            return true;
        start = end + 1;
    }
    return false;
}

// When the scan began: the Series Date and Time, unless an acquisition of
// the series began before them.
VLResult<double> scanStart(const VLSuvInputs &inputs)
{
    if (!inputs.seriesDate)
        return VLFailure{"no Series Date"};
    if (!inputs.seriesTime)
        return VLFailure{"no Series Time"};
    const std::optional<double> day = dateSeconds(*inputs.seriesDate);
    if (!day)
        return VLFailure{"bad Series Date (" + *inputs.seriesDate + ")"};
    const std::optional<double> time = VLDimensionValues::secondsOfDay(*inputs.seriesTime);
    if (!time)
        return VLFailure{"bad Series Time (" + *inputs.seriesTime + ")"};
    double start = *day + *time;
    for (const VLSuvInputs::Acquisition &acquisition : inputs.acquisitions) {
        const std::optional<double> acquired = dateSeconds(acquisition.date.value_or(*inputs.seriesDate));
        if (acquired)
            start = std::min(start, *acquired + acquisition.secondsOfDay);
    }
    return start;
}

// When the dose was injected, on the scan's clock.
VLResult<double> injection(const VLSuvInputs &inputs, double scan)
{
    if (inputs.startDateTime) {
        const std::optional<double> start = dateTimeSeconds(*inputs.startDateTime, inputs.timezoneOffset);
        if (!start)
            return VLFailure{"bad Radiopharmaceutical Start DateTime (" + *inputs.startDateTime + ")"};
        if (*start > scan)
            return VLFailure{"Radiopharmaceutical Start DateTime (" + *inputs.startDateTime + ") after the scan"};
        return *start;
    }
    if (!inputs.startTime)
        return VLFailure{"no Radiopharmaceutical Start Time"};
    const std::optional<double> time = VLDimensionValues::secondsOfDay(*inputs.startTime);
    if (!time)
        return VLFailure{"bad Radiopharmaceutical Start Time (" + *inputs.startTime + ")"};
    // The time is on the Series Date; the scan may have begun past midnight
    // after an injection the evening before, never before the injection.
    double start = *dateSeconds(*inputs.seriesDate) + *time;
    if (start > scan)
        start -= secondsPerDay;
    return start;
}

} // namespace

VLSuvResult VLSuvCalculator::compute(const VLSuvInputs &inputs)
{
    if (inputs.modality != "PT")
        return VLFailure{"not PET (Modality " + (inputs.modality.empty() ? std::string("none") : inputs.modality) +
                         ")"};
    if (!inputs.units)
        return VLFailure{"no Units"};
    if (*inputs.units != "BQML" && *inputs.units != "CNTS" && *inputs.units != "GML")
        return VLFailure{"Units " + *inputs.units + " (not BQML, CNTS or GML)"};
    if (!inputs.correctedImage)
        return VLFailure{"no Corrected Image"};
    for (const char *correction : {"ATTN", "DECY"})
        if (!hasValue(*inputs.correctedImage, correction))
            return VLFailure{std::string("Corrected Image without ") + correction};
    if (!inputs.decayCorrection)
        return VLFailure{"no Decay Correction"};
    if (*inputs.decayCorrection != "START" && *inputs.decayCorrection != "ADMIN")
        return VLFailure{"Decay Correction " + *inputs.decayCorrection + " (not START or ADMIN)"};
    VLSuvResult result = *inputs.units == "BQML" ? fromActivity(inputs)
                         : *inputs.units == "CNTS" ? fromCounts(inputs)
                                                   : VLSuvResult(VLSuvFactors{1.0, {}, {}, "g/ml", {}, 0.0});
    if (result.ok())
        addBodySize(inputs, result.value());
    return result;
}

std::string VLSuvCalculator::unitText(const std::string &units)
{
    if (units == "BQML")
        return "Bq/ml";
    if (units == "GML")
        return "g/ml";
    return units;
}

VLSuvResult VLSuvCalculator::fromActivity(const VLSuvInputs &inputs)
{
    const VLResult<double> weight = positive(inputs.patientWeight, "Patient Weight");
    if (!weight.ok())
        return weight.failure();
    const VLResult<double> dose = positive(inputs.totalDose, "Radionuclide Total Dose");
    if (!dose.ok())
        return dose.failure();
    const VLResult<double> halfLife = positive(inputs.halfLife, "Radionuclide Half Life");
    if (!halfLife.ok())
        return halfLife.failure();
    VLSuvFactors factors;
    factors.valueUnit = "Bq/ml";
    // ADMIN: the pixels are decayed back to the injection already.
    if (*inputs.decayCorrection == "START") {
        const VLResult<double> scan = scanStart(inputs);
        if (!scan.ok())
            return scan.failure();
        const VLResult<double> injected = injection(inputs, scan.value());
        if (!injected.ok())
            return injected.failure();
        factors.decaySeconds = scan.value() - injected.value();
    }
    const double decayedDose = dose.value() * std::exp2(-factors.decaySeconds / halfLife.value());
    factors.bodyWeight = weight.value() * 1000.0 / decayedDose;
    if (!std::isfinite(factors.bodyWeight) || factors.bodyWeight <= 0.0)
        return VLFailure{"bad Radionuclide Total Dose (" + *inputs.totalDose + ") for the decay time"};
    return factors;
}

VLSuvResult VLSuvCalculator::fromCounts(const VLSuvInputs &inputs)
{
    if (!inputs.philipsSuvScale)
        return VLFailure{"no Philips SUV Scale Factor (7053,1000) for Units CNTS"};
    const VLResult<double> scale = positive(inputs.philipsSuvScale, "Philips SUV Scale Factor (7053,1000)");
    if (!scale.ok())
        return scale.failure();
    VLSuvFactors factors;
    factors.bodyWeight = scale.value();
    factors.valueUnit = "CNTS";
    if (inputs.philipsActivityScale) {
        const std::optional<double> activity = decimal(*inputs.philipsActivityScale);
        if (activity && *activity > 0.0)
            factors.activityScale = activity;
    }
    return factors;
}

// SUVlbm and SUVbsa scale SUVbw by the body size against the weight; a height
// outside 0.3 … 3 m (often centimetres written as metres) gives neither.
void VLSuvCalculator::addBodySize(const VLSuvInputs &inputs, VLSuvFactors &factors)
{
    const double weight = inputs.patientWeight ? decimal(*inputs.patientWeight).value_or(0.0) : 0.0;
    const double height = inputs.patientSize ? decimal(*inputs.patientSize).value_or(0.0) : 0.0;
    if (weight <= 0.0 || height < 0.3 || height > 3.0)
        return;
    // DuBois: m², from kg and cm; per ml of tissue in cm² against g of weight.
    const double surface = 0.007184 * std::pow(weight, 0.425) * std::pow(height * 100.0, 0.725);
    factors.bodySurfaceArea = factors.bodyWeight * surface * 10000.0 / (weight * 1000.0);
    const std::string sex = inputs.patientSex.value_or(std::string());
    if (sex != "M" && sex != "F")
        return;
    // Janmahasatian: kg, from kg and the body-mass index.
    const double bmi = weight / (height * height);
    const double leanMass = sex == "M" ? 9270.0 * weight / (6680.0 + 216.0 * bmi)
                                       : 9270.0 * weight / (8780.0 + 244.0 * bmi);
    factors.leanBodyMass = factors.bodyWeight * leanMass / weight;
}
