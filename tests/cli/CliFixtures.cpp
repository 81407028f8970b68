/*
 * Writes a small CT series to disk and runs the vlview executable as a child process with an
 * environment the test chooses. A test can take the environment from withoutDisplay, pass it to
 * runVlviewIn and examine the exit code and both output streams in the returned VlviewRun.
 */
#include "CliFixtures.h"

#include "DicomFixture.h"

#include <dcmtk/dcmdata/dcdeftag.h>

#include <QProcess>

#include <string>

std::filesystem::path writePlainSeries(const std::filesystem::path &folder)
{
    std::filesystem::create_directories(folder);
    for (int slice = 0; slice < 3; ++slice) {
        DicomFixture fixture = DicomFixture::ramp(4, 4);
        const std::string number = std::to_string(slice + 1);
        // The shared study and series UIDs make the files one series. Positions run 0, 2, 4 along
        // z, matching the thickness of 2, so the slices lie evenly without gaps.
        fixture.texts = {
            {DCM_SOPClassUID, "1.2.840.10008.5.1.4.1.1.2"},
            {DCM_StudyInstanceUID, "1.2.826.0.1.3680043.2.1125.24.1"},
            {DCM_SeriesInstanceUID, "1.2.826.0.1.3680043.2.1125.24.1.1"},
            {DCM_SOPInstanceUID, "1.2.826.0.1.3680043.2.1125.24.1.1." + number},
            {DCM_Modality, "CT"},
            {DCM_SeriesNumber, "2"},
            {DCM_InstanceNumber, number},
            {DCM_ImagePositionPatient, "0\\0\\" + std::to_string(slice * 2)},
            {DCM_ImageOrientationPatient, "1\\0\\0\\0\\1\\0"},
            {DCM_PixelSpacing, "0.5\\0.5"},
            {DCM_SliceThickness, "2"},
            {DCM_PatientName, "DOE^JANE"},
            {DCM_PatientID, "P1"},
        };
        fixture.save(folder / ("slice" + number + ".dcm"));
    }
    return folder;
}

VlviewRun runVlviewIn(const QProcessEnvironment &environment, const QStringList &arguments)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(VLVIEW_EXECUTABLE), arguments);
    // The limit is in milliseconds, so a run may take up to five minutes.
    process.waitForFinished(300000);
    // A crash is reported as -1, which no normal exit code of vlview should equal.
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            process.readAllStandardOutput().toStdString(), process.readAllStandardError().toStdString()};
}

QProcessEnvironment withoutDisplay()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // QT_QPA_PLATFORM goes too, since a platform set by the caller would override the one vlview
    // picks for itself. Everything else stays, so the program still finds its libraries.
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QString::fromLatin1(name));
    return environment;
}
