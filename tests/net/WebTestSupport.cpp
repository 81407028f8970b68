/*
 * Writes small DICOM instances to disk and reads them back, so that a test can check what ended up
 * in a folder. An instance starts as a grey fixture, takes its identity from the caller, is
 * compressed if its syntax asks for it, and is then saved; a failure on the way throws. The check
 * on a file answers false instead.
 */
#include "WebTestSupport.h"

#include "DicomFixture.h"

#include <QCoreApplication>

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmjpls/djencode.h>

#include <algorithm>
#include <stdexcept>

namespace webtest {

void ensureCoreApplication()
{
    // QCoreApplication keeps references to argc and argv, so they are static and outlive this
    // call.
    static int argc = 1;
    static char name[] = "net_tests";
    static char *argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        new QCoreApplication(argc, argv);
}

void writeInstance(const Instance &instance, const std::filesystem::path &file)
{
    DicomFixture fixture = DicomFixture::ramp(instance.size, instance.size);
    fixture.texts[DCM_StudyInstanceUID] = instance.study;
    fixture.texts[DCM_SeriesInstanceUID] = instance.series;
    fixture.texts[DCM_PatientName] = instance.patientName;
    fixture.texts[DCM_PatientID] = instance.patientId;
    fixture.texts[DCM_StudyDate] = instance.studyDate;
    fixture.texts[DCM_Modality] = instance.modality;
    fixture.bitsStored = 12;
    fixture.highBit = 11;
    // The values stay below 4096 to fit the 12 stored bits: word 111 would be 4107 and wraps to
    // 11.
    for (size_t i = 0; i < fixture.words.size(); ++i)
        fixture.words[i] = uint16_t((i * 37) % 4096);

    DcmFileFormat format;
    DcmDataset &dataset = *format.getDataset();
    fixture.fill(dataset);
    dataset.putAndInsertString(DCM_SOPInstanceUID, instance.sop.c_str());
    const DcmXfer xfer(instance.xfer);
    if (xfer.isEncapsulated()) {
        // DCMTK finds an encoder only among registered codecs, so this comes before
        // chooseRepresentation.
        DJLSEncoderRegistration::registerCodecs();
        if (dataset.chooseRepresentation(instance.xfer, nullptr).bad() || !dataset.canWriteXfer(instance.xfer))
            throw std::runtime_error("cannot encode the fixture as " + std::string(xfer.getXferName()));
    }
    if (format.saveFile(file.c_str(), instance.xfer).bad())
        throw std::runtime_error("cannot write " + file.string());
}

std::vector<std::string> namesIn(const std::filesystem::path &dir)
{
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    // directory_iterator promises no order; sorting lets tests compare whole lists.
    std::sort(names.begin(), names.end());
    return names;
}

bool readsWhole(const std::filesystem::path &file, const std::string &sop, E_TransferSyntax *xfer)
{
    DcmFileFormat format;
    if (format.loadFile(file.c_str()).bad())
        return false;
    OFString uid;
    if (format.getDataset()->findAndGetOFString(DCM_SOPInstanceUID, uid).bad() || uid != sop.c_str())
        return false;
    DcmElement *pixels = nullptr;
    if (format.getDataset()->findAndGetElement(DCM_PixelData, pixels).bad())
        return false;
    // Reached only when every check has passed; after a false the caller's value is untouched.
    if (xfer)
        *xfer = format.getDataset()->getOriginalXfer();
    return true;
}

} // namespace webtest
