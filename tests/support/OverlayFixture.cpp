/*
 * Turns plain structs into DICOM Segmentation and RT Structure Set files. Both save methods follow
 * one path: shared patient, study and series attributes first, then the object's own attributes
 * and nested sequences, then a save that throws on failure. Sequences grow by appending, so items
 * keep the order of the vectors they come from. Numbers that link items, such as segment and ROI
 * numbers, are written as given without being checked against each other, which lets a test state
 * inconsistent ones.
 */
#include "OverlayFixture.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcuid.h>

#include <cstdio>
#include <stdexcept>

namespace {

// Joins the values with the DICOM separator at up to ten significant digits, so {0.5, 0.5} becomes
// "0.5\0.5". A count of zero gives an empty string.
std::string numbersText(const double *values, size_t count)
{
    std::string text;
    char number[64];
    for (size_t i = 0; i < count; ++i) {
        std::snprintf(number, sizeof number, "%.10g", values[i]);
        text += (i ? "\\" : "") + std::string(number);
    }
    return text;
}

// Item number -2 tells DCMTK to append a new item, creating the sequence if needed, so repeated
// calls on one sequence add items instead of reusing the first. The parent keeps ownership of the
// returned item.
DcmItem *newItem(DcmItem &parent, const DcmTagKey &sequence)
{
    DcmItem *item = nullptr;
    parent.findOrCreateSequenceItem(sequence, item, -2);
    return item;
}

// Patient, study date and series number are the same for both kinds of object; the UIDs, SOP class
// and modality come from the caller.
void putPatientStudySeries(DcmDataset &dataset, const std::string &study, const std::string &series,
                           const std::string &sop, const char *sopClass, const char *modality)
{
    dataset.putAndInsertString(DCM_SOPClassUID, sopClass);
    dataset.putAndInsertString(DCM_SOPInstanceUID, sop.c_str());
    dataset.putAndInsertString(DCM_StudyInstanceUID, study.c_str());
    dataset.putAndInsertString(DCM_SeriesInstanceUID, series.c_str());
    dataset.putAndInsertString(DCM_Modality, modality);
    dataset.putAndInsertString(DCM_PatientName, "Test^Overlay");
    dataset.putAndInsertString(DCM_PatientID, "OV1");
    dataset.putAndInsertString(DCM_StudyDate, "20240102");
    dataset.putAndInsertString(DCM_SeriesNumber, "900");
}

// The fixtures' own save methods hide this name, so they call it as ::save.
void save(DcmFileFormat &file, const std::filesystem::path &path)
{
    const OFCondition status = file.saveFile(path.c_str(), EXS_LittleEndianExplicit);
    if (status.bad())
        throw std::runtime_error(std::string("cannot write fixture: ") + status.text());
}

} // namespace

std::vector<uint8_t> SegFixture::pixelData() const
{
    const size_t pixels = size_t(rows) * columns;
    const size_t total = pixels * frames.size();
    // Binary frames are packed as one run of bits, rounded up to whole bytes only at the very end:
    // two 3 x 3 frames are 18 bits, hence 3 bytes. Fractional frames take one byte per pixel.
    std::vector<uint8_t> data(fractional ? total : (total + 7) / 8, 0);
    for (size_t f = 0; f < frames.size(); ++f) {
        for (uint32_t y = 0; y < rows; ++y) {
            for (uint32_t x = 0; x < columns; ++x) {
                const size_t i = size_t(y) * columns + x;
                // A frame's own pixels win over the painter and must number rows × columns, as
                // they are indexed by position. The painter yields 1 even in a fractional object,
                // not maximumFraction.
                const uint8_t value = !frames[f].pixels.empty() ? frames[f].pixels[i]
                                      : painter && painter(f, x, y) ? 1
                                                                    : 0;
                // In binary data any non-zero value sets a bit, lowest bit first. With 3 x 3
                // frames, pixel 0 of the second frame is bit 9, so it sets bit 1 (0x02) of byte 1;
                // frames need not start on a byte boundary.
                if (fractional)
                    data[f * pixels + i] = value;
                else if (value)
                    data[(f * pixels + i) / 8] |= uint8_t(1u << ((f * pixels + i) % 8));
            }
        }
    }
    return data;
}

void SegFixture::save(const std::filesystem::path &path) const
{
    DcmFileFormat file;
    DcmDataset &dataset = *file.getDataset();
    putPatientStudySeries(dataset, studyUID, seriesUID, sopUID, UID_SegmentationStorage, "SEG");
    dataset.putAndInsertString(DCM_SeriesDescription, description.c_str());
    dataset.putAndInsertString(DCM_FrameOfReferenceUID, frameOfReferenceUID.c_str());
    dataset.putAndInsertString(DCM_SegmentationType, fractional ? "FRACTIONAL" : "BINARY");
    if (fractional) {
        dataset.putAndInsertString(DCM_SegmentationFractionalType, "PROBABILITY");
        dataset.putAndInsertUint16(DCM_MaximumFractionalValue, maximumFraction);
    }
    dataset.putAndInsertUint16(DCM_Rows, rows);
    dataset.putAndInsertUint16(DCM_Columns, columns);
    dataset.putAndInsertUint16(DCM_SamplesPerPixel, 1);
    dataset.putAndInsertString(DCM_PhotometricInterpretation, "MONOCHROME2");
    // The stored bits fill the allocation in both cases, which puts the high bit at 0 for binary
    // and 7 for fractional.
    const uint16_t bits = fractional ? 8 : 1;
    dataset.putAndInsertUint16(DCM_BitsAllocated, bits);
    dataset.putAndInsertUint16(DCM_BitsStored, bits);
    dataset.putAndInsertUint16(DCM_HighBit, bits - 1);
    dataset.putAndInsertUint16(DCM_PixelRepresentation, 0);
    dataset.putAndInsertString(DCM_NumberOfFrames, std::to_string(frames.size()).c_str());
    if (!referencedSeriesUID.empty()) {
        DcmItem *series = newItem(dataset, DCM_ReferencedSeriesSequence);
        series->putAndInsertString(DCM_SeriesInstanceUID, referencedSeriesUID.c_str());
    }
    for (const Segment &segment : segments) {
        DcmItem *item = newItem(dataset, DCM_SegmentSequence);
        item->putAndInsertUint16(DCM_SegmentNumber, segment.number);
        item->putAndInsertString(DCM_SegmentLabel, segment.label.c_str());
        item->putAndInsertString(DCM_SegmentAlgorithmType, "MANUAL");
        if (segment.lab)
            item->putAndInsertUint16Array(DCM_RecommendedDisplayCIELabValue, segment.lab->data(), 3);
    }
    // Orientation and spacing are stated once for all frames; only segment, position and source
    // image vary by frame below.
    DcmItem *shared = newItem(dataset, DCM_SharedFunctionalGroupsSequence);
    newItem(*shared, DCM_PlaneOrientationSequence)
        ->putAndInsertString(DCM_ImageOrientationPatient, numbersText(orientation.data(), 6).c_str());
    DcmItem *measures = newItem(*shared, DCM_PixelMeasuresSequence);
    measures->putAndInsertString(DCM_PixelSpacing, numbersText(pixelSpacing.data(), 2).c_str());
    measures->putAndInsertString(DCM_SliceThickness, "1");
    // numbersText takes a pointer and a count, so the single optional value is passed as an array
    // of one.
    if (spacingBetweenSlices)
        measures->putAndInsertString(DCM_SpacingBetweenSlices, numbersText(&*spacingBetweenSlices, 1).c_str());
    for (const Frame &frame : frames) {
        DcmItem *item = newItem(dataset, DCM_PerFrameFunctionalGroupsSequence);
        newItem(*item, DCM_SegmentIdentificationSequence)->putAndInsertUint16(DCM_ReferencedSegmentNumber, frame.segment);
        if (frame.position)
            newItem(*item, DCM_PlanePositionSequence)
                ->putAndInsertString(DCM_ImagePositionPatient, numbersText(frame.position->data(), 3).c_str());
        if (!frame.sourceUID.empty()) {
            // The source image sits two sequences deep: a derivation item in the frame's item,
            // then a source item inside it.
            DcmItem *source = newItem(*newItem(*item, DCM_DerivationImageSequence), DCM_SourceImageSequence);
            source->putAndInsertString(DCM_ReferencedSOPClassUID, UID_CTImageStorage);
            source->putAndInsertString(DCM_ReferencedSOPInstanceUID, frame.sourceUID.c_str());
        }
    }
    std::vector<uint8_t> data = pixelData();
    // Only the buffer changes; rows, columns and frame count were already written from the true
    // values. One 4 x 4 binary frame packs into 2 bytes, so a limit of 1 drops its second half. A
    // limit above the true size pads with zeros.
    if (pixelDataBytes)
        data.resize(*pixelDataBytes);
    dataset.putAndInsertUint8Array(DCM_PixelData, data.data(), static_cast<unsigned long>(data.size()));
    ::save(file, path);
}

// Each ROI is spread over three parallel sequences: its name, its contours and its observation.
// The ROI number ties the three items together, so all of them must carry the same one.
void RtStructFixture::save(const std::filesystem::path &path) const
{
    DcmFileFormat file;
    DcmDataset &dataset = *file.getDataset();
    putPatientStudySeries(dataset, studyUID, seriesUID, sopUID, UID_RTStructureSetStorage, "RTSTRUCT");
    dataset.putAndInsertString(DCM_StructureSetLabel, label.c_str());
    dataset.putAndInsertString(DCM_StructureSetDate, "20240102");
    dataset.putAndInsertString(DCM_StructureSetTime, "120000");
    DcmItem *frame = newItem(dataset, DCM_ReferencedFrameOfReferenceSequence);
    frame->putAndInsertString(DCM_FrameOfReferenceUID, frameOfReferenceUID.c_str());
    // The referenced series is nested under frame of reference and study; an empty UID leaves out
    // that whole branch but keeps the frame of reference.
    if (!referencedSeriesUID.empty()) {
        DcmItem *study = newItem(*frame, DCM_RTReferencedStudySequence);
        study->putAndInsertString(DCM_ReferencedSOPClassUID, "1.2.840.10008.3.1.2.3.1");
        study->putAndInsertString(DCM_ReferencedSOPInstanceUID, studyUID.c_str());
        newItem(*study, DCM_RTReferencedSeriesSequence)
            ->putAndInsertString(DCM_SeriesInstanceUID, referencedSeriesUID.c_str());
    }
    for (const Roi &roi : rois) {
        DcmItem *item = newItem(dataset, DCM_StructureSetROISequence);
        item->putAndInsertString(DCM_ROINumber, std::to_string(roi.number).c_str());
        item->putAndInsertString(DCM_ReferencedFrameOfReferenceUID, frameOfReferenceUID.c_str());
        item->putAndInsertString(DCM_ROIName, roi.name.c_str());
        item->putAndInsertString(DCM_ROIGenerationAlgorithm, "MANUAL");
        DcmItem *contours = newItem(dataset, DCM_ROIContourSequence);
        contours->putAndInsertString(DCM_ReferencedROINumber, std::to_string(roi.number).c_str());
        if (roi.colour) {
            const std::string colour = std::to_string((*roi.colour)[0]) + "\\" + std::to_string((*roi.colour)[1]) +
                                       "\\" + std::to_string((*roi.colour)[2]);
            contours->putAndInsertString(DCM_ROIDisplayColor, colour.c_str());
        }
        for (const Contour &contour : roi.contours) {
            DcmItem *c = newItem(*contours, DCM_ContourSequence);
            c->putAndInsertString(DCM_ContourGeometricType, contour.type.c_str());
            // A stated count replaces only this number, never the coordinates: three points with
            // statedPoints 5 write "5" beside nine values.
            c->putAndInsertString(DCM_NumberOfContourPoints,
                                  std::to_string(contour.statedPoints.value_or(int(contour.points.size()))).c_str());
            // Points are flattened to x, y, z triplets in order, so (0, 0, 5) and (10, 0, 5)
            // become "0\0\5\10\0\5".
            std::vector<double> values;
            for (const auto &p : contour.points)
                values.insert(values.end(), p.begin(), p.end());
            c->putAndInsertString(DCM_ContourData, numbersText(values.data(), values.size()).c_str());
        }
        // The observation reuses the ROI number as its own number, so it is as unique as the ROI
        // numbers are.
        DcmItem *observation = newItem(dataset, DCM_RTROIObservationsSequence);
        observation->putAndInsertString(DCM_ObservationNumber, std::to_string(roi.number).c_str());
        observation->putAndInsertString(DCM_ReferencedROINumber, std::to_string(roi.number).c_str());
        observation->putAndInsertString(DCM_RTROIInterpretedType, "ORGAN");
        observation->putAndInsertString(DCM_ROIInterpreter, "");
    }
    ::save(file, path);
}
