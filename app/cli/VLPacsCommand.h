#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

// The archive modes of the command line, each printing JSON lines:
//   --pacs-echo NODE [--aet AET]
//   --pacs-find NODE [--level study|series] [--study UID] [-k KEYWORD=VALUE]... [--aet AET]
//   --pacs-get NODE --study UID [--series UID] [--move-to AET:PORT] [--to DIR] [--aet AET]
//   --pacs-clear-cache
// NODE is dicom://CALLED_AE@HOST:PORT or an http(s):// DICOMweb base URL.
class VLPacsCommand {
public:
    struct Options {
        std::string mode; // "--pacs-echo", ...
        std::string node;
        std::string aet = "VLVIEW";
        std::string level = "study";
        std::optional<std::string> study;
        std::optional<std::string> series;
        std::optional<std::string> moveTo;
        std::optional<std::string> to;
        std::vector<std::pair<std::string, std::string>> keys;
    };

    // The arguments after the mode word; nothing, with error set, on misuse.
    static std::optional<Options> parse(const std::string &mode, const std::vector<std::string> &args,
                                        std::string &error);

    // Inside a QCoreApplication, which DICOMweb's network stack needs. Exit
    // status: 0 done (every instance arrived), 1 the archive or the cache
    // failed, 2 misuse (a NODE or value the archive modes cannot use).
    static int run(const Options &options);
};
