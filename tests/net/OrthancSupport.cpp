/*
 * Gives the archive tests their outside world: environment lookups, child processes, DICOM series
 * on disk and their upload. writeSeries() produces files that upload() posts one by one through
 * run() and curl, to the address env() reads. run() waits for its child and collects its output,
 * while Background keeps a child alive for the lifetime of the object. Both start programs by fork
 * and exec with an argument list, so no shell interprets the arguments.
 */
#include "OrthancSupport.h"

#include "DicomFixture.h"
#include "J2KFixture.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcmetinf.h>
#include <dcmtk/dcmjpls/djencode.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace orthanc {

// A variable set to the empty string counts as unset.
std::optional<std::string> env(const char *name)
{
    const char *value = std::getenv(name);
    if (value == nullptr || *value == '\0')
        return std::nullopt;
    return std::string(value);
}

ProcessResult run(const std::vector<std::string> &argv, const std::vector<std::string> &environment)
{
    std::vector<std::string> entries;
    for (char **e = environ; *e; ++e)
        entries.emplace_back(*e);
    entries.insert(entries.end(), environment.begin(), environment.end());
    // These arrays only point into argv and entries, so neither may change before the exec. They
    // are built before the fork, which leaves the child little to do but redirect and exec.
    std::vector<char *> args, envp;
    for (const std::string &a : argv)
        args.push_back(const_cast<char *>(a.c_str()));
    // exec finds the end of the list by this null pointer.
    args.push_back(nullptr);
    for (const std::string &e : entries)
        envp.push_back(const_cast<char *>(e.c_str()));
    envp.push_back(nullptr);

    int pipeFds[2];
    // Without a pipe the default result is returned: status -1 and no output.
    if (::pipe(pipeFds) != 0)
        return {};
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(pipeFds[1], STDOUT_FILENO);
        // The child's standard output goes to the pipe and its errors to /dev/null. If the exec
        // fails, _exit(127) ends the child with the shell's code for a command not found, without
        // running the parent's exit handlers.
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, STDERR_FILENO);
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        ::execvpe(args[0], args.data(), envp.data());
        ::_exit(127);
    }
    ::close(pipeFds[1]);
    ProcessResult result;
    char buffer[4096];
    ssize_t got = 0;
    // Reads to the end before waiting: a child with more output than the pipe holds would block,
    // and waiting first would then never return. The end only comes because the parent has closed
    // its own write end above.
    while ((got = ::read(pipeFds[0], buffer, sizeof buffer)) > 0)
        result.out.append(buffer, static_cast<size_t>(got));
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    // A child killed by a signal has no exit code and gives -1.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// Returns right after the fork and does not wait for the program to be ready. A failed exec is not
// reported here; the child just exits with 127.
Background::Background(const std::vector<std::string> &argv)
{
    std::vector<char *> args;
    for (const std::string &a : argv)
        args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    pid_ = ::fork();
    if (pid_ == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, STDOUT_FILENO);
        ::dup2(null, STDERR_FILENO);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
}

Background::~Background()
{
    // The guard matters: kill() with -1, the value after a failed fork, would signal every process
    // it may reach. The wait reaps the child and lasts until it has ended.
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
}

std::vector<std::filesystem::path> writeSeries(const std::filesystem::path &dir, const SeriesFixture &wanted)
{
    // A static initialiser runs once per process, so repeated calls do not register the codecs
    // again. It must come before the encoding below.
    static const bool registered = [] {
        DJLSEncoderRegistration::registerCodecs();
        return true;
    }();
    (void)registered;
    std::filesystem::create_directories(dir);
    std::vector<std::filesystem::path> files;
    for (size_t i = 0; i < wanted.instances; ++i) {
        DicomFixture fixture = DicomFixture::ramp(wanted.size, wanted.size);
        for (uint16_t &word : fixture.words)
            word = static_cast<uint16_t>((word * 7 + i * 13) % 4096);
        fixture.texts[DCM_PatientName] = wanted.patientName;
        // The ID is the name up to the first "^"; without one, find() returns npos and the whole
        // name is used.
        fixture.texts[DCM_PatientID] = wanted.patientName.substr(0, wanted.patientName.find('^'));
        fixture.texts[DCM_StudyDate] = wanted.studyDate;
        fixture.texts[DCM_StudyInstanceUID] = wanted.studyUID;
        fixture.texts[DCM_SeriesInstanceUID] = wanted.seriesUID;
        fixture.texts[DCM_SeriesDescription] = "fixture";
        fixture.texts[DCM_InstanceNumber] = std::to_string(i + 1);
        // Slices lie 2 apart along z, matching the slice thickness: the fourth is at 0\0\6.
        fixture.texts[DCM_ImagePositionPatient] = "0\\0\\" + std::to_string(i * 2);
        fixture.texts[DCM_ImageOrientationPatient] = "1\\0\\0\\0\\1\\0";
        fixture.texts[DCM_PixelSpacing] = "1\\1";
        fixture.texts[DCM_SliceThickness] = "2";
        if (i == 0 && wanted.firstSOPInstanceUID)
            fixture.texts[DCM_SOPInstanceUID] = *wanted.firstSOPInstanceUID;
        const std::filesystem::path file = dir / ("IM" + std::to_string(i) + ".dcm");
        if (wanted.xfer == EXS_JPEG2000LosslessOnly) {
            j2k::saveAsJ2K(fixture, file);
        } else {
            // DCMTK encodes (JPEG-LS here) when the representation is chosen first.
            DcmFileFormat format;
            fixture.fill(*format.getDataset());
            if (format.getDataset()->chooseRepresentation(wanted.xfer, nullptr).bad() ||
                format.saveFile(file.c_str(), wanted.xfer).bad())
                throw std::runtime_error("cannot write " + file.string());
        }
        files.push_back(file);
    }
    return files;
}

// Stops at the first failure, leaving earlier files uploaded; an empty list succeeds. The -f
// option makes curl exit with an error on an HTTP error status, which is what the check relies on.
bool upload(const std::vector<std::filesystem::path> &files)
{
    const std::string rest = env("VL_ORTHANC_REST").value_or("");
    for (const std::filesystem::path &file : files)
        if (run({"curl", "-sf", "-X", "POST", "--data-binary", "@" + file.string(), rest + "/instances"}).status != 0)
            return false;
    return true;
}

// A file that cannot be loaded gives an empty string.
std::string transferSyntaxOf(const std::filesystem::path &file)
{
    DcmFileFormat format;
    if (format.loadFile(file.c_str()).bad())
        return {};
    OFString uid;
    format.getMetaInfo()->findAndGetOFString(DCM_TransferSyntaxUID, uid);
    return uid.c_str();
}

} // namespace orthanc
