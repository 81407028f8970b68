/*
 * Collects acquisition details for a NIfTI export and writes them as a small JSON object.
 * fromDicom() takes a few attributes from one DICOM file and a caller can set the other fields;
 * json() hands them to Members, which skips what is unset and builds the text. write() sends that
 * text through an atomic file, with the commit last.
 */
#include "VLNiftiSidecar.h"

#include "VLAtomicFile.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>

#include <charconv>
#include <cmath>
#include <cstdio>

namespace {

// Values longer than this are left on disc while the header is parsed: the
// attributes wanted here are short, and the pixel data is never needed.
constexpr Uint32 maxLoadedValue = 4096;

// A multi-valued attribute comes back as one text, joined by DICOM's backslash, which
// appendString() later escapes. An empty value counts as absent.
std::optional<std::string> textOf(DcmDataset &dataset, const DcmTagKey &tag)
{
    OFString value;
    if (dataset.findAndGetOFStringArray(tag, value).bad() || value.empty())
        return std::nullopt;
    return std::string(value.c_str());
}

std::optional<double> numberOf(DcmDataset &dataset, const DcmTagKey &tag)
{
    Float64 value = 0.0;
    if (dataset.findAndGetFloat64(tag, value).bad() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// 2500 ms becomes 2.5 s; an unset value stays unset.
std::optional<double> seconds(std::optional<double> milliseconds)
{
    if (milliseconds)
        return *milliseconds / 1000.0;
    return std::nullopt;
}

void appendString(std::string &out, const std::string &text)
{
    out += '"';
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c < 0x20) {
            // JSON forbids raw control characters. A tab becomes a backslash, u and 0009: six
            // characters that fit here with their terminator.
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else {
            out += char(c);
        }
    }
    out += '"';
}

void appendNumber(std::string &out, double value)
{
    char text[32];
    // Gives the shortest digits that read back as the same double, with a point whatever the
    // locale. That takes at most 24 characters, so 32 are enough.
    const auto result = std::to_chars(text, text + sizeof text, value);
    out.append(text, result.ptr);
}

class Members {
public:
    void add(const char *key, const std::optional<std::string> &text)
    {
        if (!text)
            return;
        start(key);
        appendString(body_, *text);
    }
    void add(const char *key, const std::optional<double> &number)
    {
        if (!number || !std::isfinite(*number))
            return;
        start(key);
        appendNumber(body_, *number);
    }
    void add(const char *key, const std::vector<double> &numbers)
    {
        if (numbers.empty())
            return;
        start(key);
        body_ += '[';
        for (size_t i = 0; i < numbers.size(); ++i) {
            if (i > 0)
                body_ += ", ";
            // A null keeps the place, so entry i still belongs to volume i.
            if (std::isfinite(numbers[i]))
                appendNumber(body_, numbers[i]);
            else
                body_ += "null";
        }
        body_ += ']';
    }
    std::string text() const { return body_.empty() ? "{\n}\n" : "{\n" + body_ + "\n}\n"; }

private:
    // Puts the comma before each member but the first, so none trails. The adders call it once
    // they know there is a value, so a skipped one leaves no key behind.
    void start(const char *key)
    {
        if (!body_.empty())
            body_ += ",\n";
        body_ += "\t";
        appendString(body_, key);
        body_ += ": ";
    }
    std::string body_;
};

} // namespace

VLNiftiSidecar VLNiftiSidecar::fromDicom(const std::filesystem::path &file)
{
    VLNiftiSidecar sidecar;
    DcmFileFormat format;
    // A file that cannot be loaded gives a sidecar with nothing set, not an error.
    if (format.loadFile(file.c_str(), EXS_Unknown, EGL_noChange, maxLoadedValue).bad())
        return sidecar;
    DcmDataset &dataset = *format.getDataset();
    sidecar.modality = textOf(dataset, DCM_Modality);
    sidecar.manufacturer = textOf(dataset, DCM_Manufacturer);
    sidecar.seriesDescription = textOf(dataset, DCM_SeriesDescription);
    sidecar.sliceThickness = numberOf(dataset, DCM_SliceThickness);
    sidecar.repetitionTime = seconds(numberOf(dataset, DCM_RepetitionTime));
    sidecar.echoTime = seconds(numberOf(dataset, DCM_EchoTime));
    return sidecar;
}

std::string VLNiftiSidecar::json() const
{
    Members members;
    members.add("Modality", modality);
    members.add("Manufacturer", manufacturer);
    members.add("SeriesDescription", seriesDescription);
    members.add("SliceThickness", sliceThickness);
    members.add("RepetitionTime", repetitionTime);
    if (echoTimes.empty())
        members.add("EchoTime", echoTime);
    else
        members.add("EchoTime", echoTimes);
    members.add("WindowCenter", windowCenter);
    members.add("WindowWidth", windowWidth);
    members.add("TriggerTimes", triggerTimes);
    return members.text();
}

std::filesystem::path VLNiftiSidecar::pathFor(const std::filesystem::path &image)
{
    std::filesystem::path path = image;
    // scan.nii.gz becomes scan.nii here and scan.json below; without this step it would end as
    // scan.nii.json.
    if (path.extension() == ".gz" || path.extension() == ".GZ")
        path.replace_extension();
    return path.replace_extension(".json");
}

std::string VLNiftiSidecar::write(const std::filesystem::path &path) const
{
    VLAtomicFile file(path);
    const std::string text = json();
    // The order of the tests keeps a failed open from being written to and a failed write from
    // being committed.
    if (!file.problem().empty() || !file.write(text.data(), text.size()) || !file.commit())
        return file.problem();
    return {};
}
