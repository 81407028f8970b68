/*
 * Turns a source path or a list of files into a plan, then carries the plan out. Planning sorts
 * what it finds into files to copy, with a relative name for each, and skipped ones with a reason.
 * run() makes the folders, shares the files out between threads and gathers one outcome per file
 * into the report. A thread takes its file through loading, cleaning, writing and renaming, and a
 * failure comes back as a text that costs only that file's copy. refusal() and prepareOutput() are
 * checks that run() does not repeat, so they belong before it.
 */
#include "VLDeidentifyRun.h"

#include "VLDeidentifier.h"
#include "VLDicomFileFinder.h"
#include "VLPixelDataTail.h"
#include "VLUidMap.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <set>
#include <system_error>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// When written is false, reason says why. The ids are filled as soon as cleaning succeeds, even if
// the write then fails, so they count only together with written.
struct Outcome {
    bool written = false;
    std::string reason;
    VLDeidentifiedIds ids;
};

// What one run shares between its threads; all of it read-only while they work.
struct RunContext {
    // The references point at objects that run() holds or was given; they stay valid because
    // copyAll() joins its threads before it returns.
    const VLDeidentifyPlan &plan;
    const VLDeidentifier &deidentifier;
    bool allowBurnedIn;
    mode_t fileMode;
};

// Compares whole path components, not characters: /a/b/c is within /a/b, but /a/bc is not. A
// folder is within itself. Nothing is resolved here, so links and ".." have to be dealt with by
// the caller.
bool isWithin(const fs::path &inner, const fs::path &outer)
{
    auto o = outer.begin();
    auto i = inner.begin();
    for (; o != outer.end(); ++o, ++i)
        if (i == inner.end() || *i != *o)
            return false;
    return true;
}

// A relative path that stays inside the output folder.
bool isContained(const fs::path &relative)
{
    // An empty path is what lexically_relative() gives when no relative path exists. An absolute
    // one would replace the output folder when joined to it with "/".
    if (relative.empty() || relative.is_absolute())
        return false;
    return std::none_of(relative.begin(), relative.end(), [](const fs::path &part) { return part == ".."; });
}

// The file mode new files get under the process's umask. umask can only be
// read by setting it, so this is done once, before any thread starts.
mode_t newFileMode()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    // With a umask of 022 this gives 0644.
    return 0666 & ~mask;
}

// A fresh, empty file beside target with a hidden temporary name; empty on failure.
std::string makeTemporary(const fs::path &target, mode_t mode, std::string &reason)
{
    std::string name = (target.parent_path() / ("." + target.filename().string() + ".vlview-XXXXXX")).string();
    // mkstemp() writes the name it chose back into the string, and creates the file readable by
    // its owner alone; hence the fchmod() to the run's mode.
    const int fd = ::mkstemp(name.data());
    if (fd < 0) {
        reason = std::string("cannot create a file in ") + target.parent_path().string() + ": " + std::strerror(errno);
        return {};
    }
    ::fchmod(fd, mode);
    ::close(fd);
    return name;
}

// Writes the cleaned file to temporary in the transfer syntax it was read in
// (encapsulated pixel data is written back as it came). Native pixel data at
// the end of the source is appended from there rather than through the toolkit.
bool writeFile(DcmFileFormat &file, const fs::path &source, const std::string &temporary, std::string &reason)
{
    // The tail has to be found while the element is still in the data set. remove() then hands the
    // element over to the caller, so it is deleted here, and saveFile() writes everything but the
    // pixels.
    const std::optional<VLPixelDataTail> tail = VLPixelDataTail::find(file, source);
    if (tail)
        delete file.getDataset()->remove(DCM_PixelData);
    const E_TransferSyntax xfer = file.getDataset()->getOriginalXfer();
    // Group lengths are retired in datasets, and one for the pixel data
    // group would be wrong once the element is appended.
    const OFCondition saved = file.saveFile(temporary.c_str(), xfer, EET_ExplicitLength, EGL_withoutGL, EPD_noChange, 0,
                                            0, EWM_createNewMeta);
    if (saved.bad()) {
        reason = std::string("cannot be written: ") + saved.text();
        return false;
    }
    if (tail)
        reason = tail->appendTo(source, temporary);
    // A failed append shows only as a text in reason, so reason must be empty when this is called.
    return reason.empty();
}

// Writes the cleaned file under a temporary name and renames it into place;
// the temporary is gone afterwards whatever happened.
bool writeCopy(DcmFileFormat &file, const fs::path &source, const fs::path &target, mode_t mode, std::string &reason)
{
    const std::string temporary = makeTemporary(target, mode, reason);
    if (temporary.empty())
        return false;
    if (!writeFile(file, source, temporary, reason)) {
        ::unlink(temporary.c_str());
        return false;
    }
    // Both names are in one folder, hence on one file system, where rename() swaps the finished
    // file in as a single step and replaces an older copy of that name.
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
        reason = std::string("cannot be renamed into place: ") + std::strerror(errno);
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

Outcome copyOne(const RunContext &context, const VLDeidentifyPlan::File &file)
{
    Outcome outcome;
    DcmFileFormat dicom;
    const OFCondition loaded = dicom.loadFile(file.source.c_str());
    if (loaded.bad()) {
        std::error_code error;
        // Looks at the file again only to word the reason: one that was moved or deleted since the
        // plan was made is told apart from one that does not parse.
        outcome.reason = fs::exists(file.source, error) ? std::string("not readable as DICOM: ") + loaded.text()
                                                        : "vanished before it was read";
        return outcome;
    }
    VLResult<VLDeidentifiedIds> cleaned = context.deidentifier.apply(dicom, context.allowBurnedIn);
    if (!cleaned.ok()) {
        outcome.reason = cleaned.failure().reason;
        return outcome;
    }
    outcome.written = writeCopy(dicom, file.source, context.plan.outdir / file.relative, context.fileMode, outcome.reason);
    outcome.ids = std::move(cleaned.value());
    return outcome;
}

// An exception that leaves a thread's function ends the whole program. Caught here, running out of
// memory loses one large file, and the thread goes on to the next.
Outcome copyWithinMemory(const RunContext &context, const VLDeidentifyPlan::File &file)
{
    try {
        return copyOne(context, file);
    } catch (const std::bad_alloc &) {
        return {false, "not enough memory to copy it", {}};
    }
}

// Cleans the plan's files on up to threads threads, each taking the next
// file not yet taken; the outcomes in the plan's order.
std::vector<Outcome> copyAll(const RunContext &context, unsigned threads)
{
    const std::vector<VLDeidentifyPlan::File> &files = context.plan.files;
    // Sized in full before any thread starts, so the vector never reallocates. Each index is
    // handed out once by the atomic counter, so no two threads write the same slot and no lock is
    // needed.
    std::vector<Outcome> outcomes(files.size());
    std::atomic<size_t> next{0};
    auto work = [&] {
        for (size_t index = next++; index < files.size(); index = next++)
            outcomes[index] = copyWithinMemory(context, files[index]);
    };
    std::vector<std::thread> workers;
    // Starts at 1 because the calling thread works too: for 4 threads, 3 are created. If none can
    // be created, work() below still goes through every file.
    for (unsigned i = 1; i < threads; ++i) {
        try {
            workers.emplace_back(work);
        } catch (const std::system_error &) {
            break; // fewer threads, same result
        }
    }
    work();
    for (std::thread &worker : workers)
        worker.join();
    return outcomes;
}

// The folders the copies go into, made before the threads start.
void makeFolders(const VLDeidentifyPlan &plan, std::vector<std::string> &failures)
{
    // A set, so that a folder holding hundreds of slices is created once.
    std::set<fs::path> folders;
    for (const VLDeidentifyPlan::File &file : plan.files)
        folders.insert((plan.outdir / file.relative).parent_path());
    failures.clear();
    for (const fs::path &folder : folders) {
        std::error_code error;
        // A folder that already exists is no error. When one cannot be made the others are still
        // tried, and the files meant for it fail later with reasons of their own.
        fs::create_directories(folder, error);
        if (error)
            failures.push_back(folder.string() + ": " + error.message());
    }
}

// The order of the tests matters. The name is judged before the file is looked into, and a
// DICOMDIR is caught before the DICOM test, which it would pass. A file with a DICOM extension is
// accepted without a look at its contents; if it is something else, loading it fails during the
// run.
void addFile(VLDeidentifyPlan &plan, const fs::path &path, const fs::path &relative)
{
    if (!isContained(relative))
        plan.skipped.push_back({path, "its name leads outside the output folder"});
    else if (VLDicomFileFinder::isDicomDir(path))
        plan.skipped.push_back({path, "a DICOMDIR is not copied: it lists the original names and UIDs; make a new one "
                                      "from the copies"});
    else if (!VLDicomFileFinder::hasDicomExtension(path) && !VLDicomFileFinder::hasDicomMagic(path))
        plan.skipped.push_back({path, "not a DICOM file"});
    else
        plan.files.push_back({path, relative});
}

void scanFolder(VLDeidentifyPlan &plan, const fs::path &folder)
{
    std::error_code error;
    auto entry = fs::recursive_directory_iterator(folder, fs::directory_options::skip_permission_denied, error);
    // A failed increment() sets error and ends the walk; what was found until then stays in the
    // plan.
    for (; !error && entry != fs::recursive_directory_iterator(); entry.increment(error)) {
        const fs::path &path = entry->path();
        // Hidden files and folders (a file manager's notes, version control) are not part of a study.
        if (VLDicomFileFinder::isHidden(path)) {
            // Keeps the walk from going down into a hidden folder; for a file it changes nothing.
            entry.disable_recursion_pending();
            continue;
        }
        // Kept apart from error, so that one entry whose type cannot be read is passed over
        // without ending the walk.
        std::error_code typeError;
        if (entry->is_regular_file(typeError))
            addFile(plan, path, path.lexically_relative(folder));
    }
    if (error)
        plan.skipped.push_back({folder, "the folder could not be read to the end: " + error.message()});
}

} // namespace

std::string VLDeidentifyRun::refusal(const fs::path &source, const fs::path &outdir)
{
    std::error_code error;
    // weakly_canonical() also accepts a path whose last parts do not exist yet, as is usual for a
    // new output folder.
    const fs::path from = fs::weakly_canonical(source, error);
    const fs::path to = error ? fs::path() : fs::weakly_canonical(outdir, error);
    if (error)
        return "cannot resolve " + outdir.string() + ": " + error.message();
    // A single file is copied under its own name, so it is in danger only when the output folder
    // is the one it lies in.
    if (!fs::is_directory(from, error))
        return to == from.parent_path() ? "the copy would replace the source file itself" : "";
    // Two equal folders are caught here too, since a folder is within itself.
    if (isWithin(to, from))
        return "the output folder " + outdir.string() + " is inside the source folder " + source.string() +
               ": the copies would be read as sources";
    if (isWithin(from, to))
        return "the source folder " + source.string() + " is inside the output folder " + outdir.string() +
               ": copies could overwrite the sources";
    return {};
}

VLResult<VLDeidentifyPlan> VLDeidentifyRun::plan(const fs::path &source, const fs::path &outdir)
{
    std::error_code error;
    const fs::file_status status = fs::status(source, error);
    if (error || !fs::exists(status))
        return VLFailure{source.string() + " does not exist"};
    VLDeidentifyPlan plan;
    plan.outdir = outdir;
    if (fs::is_directory(status))
        scanFolder(plan, source);
    else
        addFile(plan, source, source.filename());
    return plan;
}

VLResult<VLDeidentifyPlan> VLDeidentifyRun::planFiles(const std::vector<fs::path> &files, const fs::path &outdir,
                                                      fs::path &root)
{
    if (files.empty())
        return VLFailure{"no files to copy"};
    // Starts at the first file's folder and climbs until it holds each file: /s/a/1.dcm and
    // /s/b/2.dcm move it from /s/a to /s, and the copies become a/1.dcm and b/2.dcm. It only moves
    // up, so files already checked stay below it. The has_relative_path() test stops at "/", whose
    // parent is "/" again.
    root = files.front().parent_path();
    for (const fs::path &file : files)
        while (!isWithin(file.parent_path(), root) && root.has_relative_path())
            root = root.parent_path();
    VLDeidentifyPlan plan;
    plan.outdir = outdir;
    for (const fs::path &file : files)
        addFile(plan, file, file.lexically_relative(root));
    return plan;
}

std::string VLDeidentifyRun::prepareOutput(const fs::path &outdir)
{
    std::error_code error;
    fs::create_directories(outdir, error);
    if (error)
        return "the output folder " + outdir.string() + " cannot be created: " + error.message();
    // Making a real file also finds a read-only file system or a full disk, which permission bits
    // would not show.
    std::string name = (outdir / ".vlview-probe-XXXXXX").string();
    const int fd = ::mkstemp(name.data());
    if (fd < 0)
        return "the output folder " + outdir.string() + " is not writable: " + std::strerror(errno);
    ::close(fd);
    ::unlink(name.c_str());
    return {};
}

VLDeidentifyReport VLDeidentifyRun::run(const VLDeidentifyPlan &plan, const Options &options)
{
    VLDeidentifyReport report;
    report.skipped = plan.skipped;
    std::vector<std::string> folderFailures;
    makeFolders(plan, folderFailures);
    for (const std::string &failure : folderFailures)
        report.skipped.push_back({plan.outdir, "cannot create the folder " + failure});
    const VLUidMap uids;
    const VLDeidentifier deidentifier(uids);
    // newFileMode() is called here, while this is still the only thread of the run.
    const RunContext context{plan, deidentifier, options.allowBurnedIn, newFileMode()};
    // hardware_concurrency() may return 0 when the number is not known.
    const unsigned processors = std::max(1u, std::thread::hardware_concurrency());
    // No more threads than files: 8 processors and 3 files give 3. The inner max keeps the upper
    // bound at 1 for an empty plan, as std::clamp needs bounds in order.
    const unsigned threads = std::clamp<size_t>(options.threads ? options.threads : processors, 1,
                                                std::max<size_t>(plan.files.size(), 1));
    const std::vector<Outcome> outcomes = copyAll(context, threads);
    std::set<std::string> studies;
    std::set<std::string> series;
    // Outcomes are in the plan's order, so the report reads the same however the threads
    // interleaved. The sets count distinct UIDs: 300 slices of one series add 1.
    for (size_t i = 0; i < outcomes.size(); ++i) {
        if (!outcomes[i].written) {
            report.skipped.push_back({plan.files[i].source, outcomes[i].reason});
            continue;
        }
        ++report.files;
        studies.insert(outcomes[i].ids.studyUID);
        series.insert(outcomes[i].ids.seriesUID);
    }
    report.studies = studies.size();
    report.series = series.size();
    return report;
}
