#pragma once

// De-identified copies of every DICOM file under a path, written under an
// output folder with the same relative layout (a single file keeps its
// name). Sources are only read. Each copy is written to a temporary name in
// its folder and renamed into place, so an interrupted or failed copy leaves
// nothing that looks finished. The files are independent and are cleaned on
// several threads; one UID map serves them all, so the copies of a series
// stay one series.

#include "VLResult.h"

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

struct VLDeidentifySkip {
    std::filesystem::path path;
    std::string reason;
};

// The files a run will read, with the relative name each copy gets.
struct VLDeidentifyPlan {
    struct File {
        std::filesystem::path source;
        std::filesystem::path relative;
    };
    std::filesystem::path outdir;
    std::vector<File> files;
    // Files found but not to be copied (not DICOM, a DICOMDIR), with why.
    std::vector<VLDeidentifySkip> skipped;
};

struct VLDeidentifyReport {
    size_t files = 0; // copies written
    std::vector<VLDeidentifySkip> skipped;
    size_t studies = 0; // among the copies written
    size_t series = 0;
};

class VLDeidentifyRun {
public:
    struct Options {
        bool allowBurnedIn = false;
        unsigned threads = 0; // 0: one per processor
    };

    // Why outdir must not be used for source, or an empty string. Copies
    // written inside the source folder would be read as sources by a later
    // run, and a source folder inside outdir could see its files overwritten;
    // the two are compared as canonical paths, so links and ".." do not hide
    // the overlap.
    static std::string refusal(const std::filesystem::path &source, const std::filesystem::path &outdir);

    // The files under source and what the copies will be called; a failure
    // when source does not exist.
    static VLResult<VLDeidentifyPlan> plan(const std::filesystem::path &source, const std::filesystem::path &outdir);

    // A plan for given files (the slices of an open series): each copy keeps
    // its path below the files' deepest common folder, which is also the
    // folder refusal() is asked about. A failure for no files.
    static VLResult<VLDeidentifyPlan> planFiles(const std::vector<std::filesystem::path> &files,
                                                const std::filesystem::path &outdir, std::filesystem::path &root);

    // Creates outdir and checks that a file can be made in it; the reason if not.
    static std::string prepareOutput(const std::filesystem::path &outdir);

    // Writes the copies of a plan (outdir prepared).
    static VLDeidentifyReport run(const VLDeidentifyPlan &plan, const Options &options);
};
