/*
 * Turns a structure set, parsed by DCMTK into an object model, into an overlay of contours. read
 * first indexes the ROI contour items by the ROI number they refer to, then goes through the ROIs
 * in file order, joining each with its colour and contours, and adds the label and the referenced
 * series last. Faulty contours do not fail the read: they are counted per ROI and logged, and a
 * failure is returned only when DCMTK cannot read the data set. The item pointers in the index
 * belong to the object model, which has to outlive them.
 */
#include "VLStructureSetReader.h"

#include "VLLog.h"
#include "VLOpenedDicom.h"
#include "VLSegmentPalette.h"

#include <dcmtk/dcmrt/drtstrct.h>
#include <dcmtk/oflog/oflog.h>

#include <glm/geometric.hpp>
#include <glm/vec3.hpp>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>

namespace {

std::string text(OFCondition status, const OFString &value)
{
    return status.good() ? std::string(value.c_str()) : std::string();
}

// Whether every point lies within the tolerance of the plane through their
// centre, the plane's normal taken by Newell's method (robust for concave
// and nearly collinear polygons).
bool coplanar(const std::vector<std::array<double, 3>> &points)
{
    // Three points or fewer always share a plane.
    if (points.size() < 4)
        return true;
    glm::dvec3 normal(0.0), centre(0.0);
    for (size_t i = 0; i < points.size(); ++i) {
        const glm::dvec3 a(points[i][0], points[i][1], points[i][2]);
        const auto &n = points[(i + 1) % points.size()];
        const glm::dvec3 b(n[0], n[1], n[2]);
        // Sums one term per edge; the modulo above adds the edge from the last point back to the
        // first. For a 10 mm square with one corner raised by 1 mm the sum is (-10, -10, 200), and
        // each point lies about 0.25 mm off the plane, well beyond the tolerance.
        normal += glm::dvec3((a.y - b.y) * (a.z + b.z), (a.z - b.z) * (a.x + b.x), (a.x - b.x) * (a.y + b.y));
        centre += a;
    }
    const double length = glm::length(normal);
    if (!(length > 0.0))
        return true; // collinear points lie in every plane through them
    normal /= length;
    centre /= double(points.size());
    for (const auto &p : points)
        if (std::abs(glm::dot(glm::dvec3(p[0], p[1], p[2]) - centre, normal)) > VLStructureSetReader::coplanarTolerance)
            return false;
    return true;
}

struct ContourRead {
    VLContour contour;
    bool countLied = false;
    bool dropped = false; // values that made no whole point, or were not finite
};

ContourRead readContour(DRTContourSequence::Item &item)
{
    ContourRead read;
    OFString type;
    item.getContourGeometricType(type);
    read.contour.closed = type == "CLOSED_PLANAR";
    OFVector<Float64> values;
    item.getContourData(values);
    // Seven values make two points and one value left over; the loop below ignores the leftover,
    // and the contour is flagged.
    read.dropped = values.size() % 3 != 0;
    read.contour.points.reserve(values.size() / 3);
    for (size_t i = 0; i + 2 < values.size(); i += 3) {
        // A point with one non-finite coordinate is left out whole, so the points before and after
        // it become neighbours.
        if (!std::isfinite(values[i]) || !std::isfinite(values[i + 1]) || !std::isfinite(values[i + 2])) {
            read.dropped = true;
            continue;
        }
        read.contour.points.push_back({values[i], values[i + 1], values[i + 2]});
    }
    Sint32 stated = 0;
    // Compared with the whole triples in the data, not with the points kept, so that leaving out a
    // non-finite point does not also count as a wrong number. A negative count is taken as 0, and
    // one that cannot be read is not held against the contour.
    if (item.getNumberOfContourPoints(stated).good() && uint64_t(std::max(stated, 0)) != values.size() / 3)
        read.countLied = true;
    return read;
}

// Starts from the palette colour of the ROI number and replaces it only with a complete colour:
// all three CIELab components or, failing that, all three RGB ones. A null contours means the ROI
// has no contour item, and the palette colour stays.
VLSegment segmentFor(DRTROIContourSequence::Item *contours, uint32_t number, const std::string &name)
{
    VLSegment segment;
    segment.number = number;
    segment.name = name.empty() ? "ROI " + std::to_string(number) : name;
    segment.colour = VLSegmentPalette::colour(number);
    if (!contours)
        return segment;
    Uint16 lab[3] = {};
    bool hasLab = true;
    for (unsigned long c = 0; c < 3; ++c)
        hasLab = hasLab && contours->getRecommendedDisplayCIELabValue(lab[c], c).good();
    if (hasLab) {
        segment.colour = VLSegmentPalette::fromDicomLab(lab[0], lab[1], lab[2]);
        segment.colourFromFile = true;
        return segment;
    }
    Sint32 rgb[3] = {};
    bool hasRgb = true;
    for (unsigned long c = 0; c < 3; ++c)
        hasRgb = hasRgb && contours->getROIDisplayColor(rgb[c], c).good();
    if (hasRgb) {
        // Clamped before it is narrowed, so 300 becomes 255 instead of wrapping round to 44.
        for (size_t c = 0; c < 3; ++c)
            segment.colour[c] = uint8_t(std::clamp(rgb[c], Sint32(0), Sint32(255)));
        segment.colourFromFile = true;
    }
    return segment;
}

// Referenced Frame of Reference → RT Referenced Study → RT Referenced Series.
std::string referencedSeries(DRTStructureSetIOD &set, std::string &frameOfReference)
{
    DRTReferencedFrameOfReferenceSequence &frames = set.getReferencedFrameOfReferenceSequence();
    std::string series;
    // All three loops stop at the first series UID that is not empty.
    for (size_t f = 0; f < frames.getNumberOfItems() && series.empty(); ++f) {
        DRTReferencedFrameOfReferenceSequence::Item &frame = frames.getItem(f);
        OFString uid;
        // Taken from the first item that gives one, which may come before the item that yields the
        // series.
        if (frameOfReference.empty())
            frameOfReference = text(frame.getFrameOfReferenceUID(uid), uid);
        DRTRTReferencedStudySequence &studies = frame.getRTReferencedStudySequence();
        for (size_t s = 0; s < studies.getNumberOfItems() && series.empty(); ++s) {
            DRTRTReferencedSeriesSequence &list = studies.getItem(s).getRTReferencedSeriesSequence();
            for (size_t r = 0; r < list.getNumberOfItems() && series.empty(); ++r)
                series = text(list.getItem(r).getSeriesInstanceUID(uid), uid);
        }
    }
    return series;
}

// The RT module warns on standard error of every optional attribute a file
// leaves out; what matters to the reader is logged here instead.
void quietenRtModule()
{
    // The initialiser of a local static runs once, on the first call, even when several threads
    // arrive together.
    static const bool quiet = [] {
        OFLog::getLogger("dcmtk.dcmrt").setLogLevel(OFLogger::ERROR_LOG_LEVEL);
        return true;
    }();
    (void)quiet;
}

} // namespace

VLResult<VLOverlay> VLStructureSetReader::read(VLOpenedDicom &file)
{
    const std::filesystem::path path = file.path();
    quietenRtModule();
    // The object model holds every attribute of the module: too large for the stack.
    auto set = std::make_unique<DRTStructureSetIOD>();
    if (OFCondition status = set->read(file.dataset()); status.bad())
        return VLFailure{path.string() + " cannot be read as a structure set: " + status.text()};

    std::map<int64_t, DRTROIContourSequence::Item *> contoursByRoi;
    DRTROIContourSequence &roiContours = set->getROIContourSequence();
    for (size_t i = 0; i < roiContours.getNumberOfItems(); ++i) {
        Sint32 number = 0;
        // emplace keeps the first item when several refer to the same ROI number; later ones are
        // passed over.
        if (roiContours.getItem(i).getReferencedROINumber(number).good())
            contoursByRoi.emplace(number, &roiContours.getItem(i));
    }
    auto contours = std::make_shared<VLContourSet>();
    DRTStructureSetROISequence &rois = set->getStructureSetROISequence();
    for (size_t i = 0; i < rois.getNumberOfItems(); ++i) {
        DRTStructureSetROISequence::Item &roi = rois.getItem(i);
        Sint32 number = 0;
        roi.getROINumber(number);
        OFString name;
        const auto found = contoursByRoi.find(number);
        VLContourRoi read;
        // A negative number becomes 0 in the segment, while the lookup above uses it as it was
        // read.
        read.segment = segmentFor(found != contoursByRoi.end() ? found->second : nullptr, uint32_t(std::max(number, 0)),
                                  text(roi.getROIName(name), name));
        // The value is the ROI's 1-based place in the sequence, not its number, so it is non-zero
        // and distinct even where numbers repeat: the third ROI gets 3, whatever its number.
        read.segment.value = uint32_t(i + 1);
        size_t lied = 0, dropped = 0, skewed = 0;
        if (found != contoursByRoi.end()) {
            DRTContourSequence &list = found->second->getContourSequence();
            for (size_t c = 0; c < list.getNumberOfItems(); ++c) {
                ContourRead contour = readContour(list.getItem(c));
                lied += contour.countLied;
                dropped += contour.dropped;
                skewed += !coplanar(contour.contour.points);
                // A contour left without points is not kept, though the counts above already
                // include it.
                if (!contour.contour.points.empty())
                    read.contours.push_back(std::move(contour.contour));
            }
        }
        if (lied)
            vlLog("%s: %zu contours of ROI \"%s\" hold another number of points than they say; their data is read.",
                  path.c_str(), lied, read.segment.name.c_str());
        if (dropped)
            vlLog("%s: %zu contours of ROI \"%s\" hold values that make no point; those are left out.", path.c_str(),
                  dropped, read.segment.name.c_str());
        if (skewed)
            vlLog("%s: %zu contours of ROI \"%s\" do not lie in one plane; they are drawn projected.", path.c_str(),
                  skewed, read.segment.name.c_str());
        contours->rois.push_back(std::move(read));
    }

    VLOverlay overlay;
    overlay.path = path;
    overlay.modality = "RTSTRUCT";
    OFString label;
    overlay.name = text(set->getStructureSetLabel(label), label);
    if (overlay.name.empty())
        overlay.name = path.filename().string();
    // Also fills in the overlay's frame of reference, through the second argument.
    overlay.referencedSeriesUID = referencedSeries(*set, overlay.frameOfReferenceUID);
    overlay.contours = std::move(contours);
    // contours was moved from and is null by now, so the count is taken through the overlay.
    vlLog("%s is a structure set of %zu regions.", path.c_str(), overlay.contours->rois.size());
    return overlay;
}
