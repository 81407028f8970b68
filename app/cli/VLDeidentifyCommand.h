#pragma once

#include <optional>
#include <string>
#include <vector>

// vlview --deidentify OUTDIR [--allow-burned-in] PATH: writes de-identified
// copies of the DICOM file PATH, or of every DICOM file under the folder PATH,
// under OUTDIR with the same relative layout, and prints one JSON line:
// files written, files skipped, and the studies and series among the copies.
// Each skipped file gets one line on standard error saying why. Files whose
// Burned In Annotation is YES are skipped unless --allow-burned-in.
class VLDeidentifyCommand {
public:
    struct Options {
        std::string outdir;
        std::string path;
        bool allowBurnedIn = false;
    };

    // The arguments after --deidentify; nothing, with error set, on misuse.
    static std::optional<Options> parse(const std::vector<std::string> &args, std::string &error);

    // Returns the process exit status: 0 every file copied, 1 some skipped,
    // nothing found or OUTDIR not writable, 2 an OUTDIR that overlaps PATH.
    static int run(const Options &options);
};
