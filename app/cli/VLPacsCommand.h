#pragma once

#include <string>
#include <vector>

// The archive modes of the command line, each printing JSON lines:
//   --pacs-echo NODE [--aet AET]
//   --pacs-find NODE [--level study|series] [--study UID] [-k KEYWORD=VALUE]... [--aet AET]
//   --pacs-get NODE --study UID [--series UID] [--move-to AET:PORT] [--to DIR] [--aet AET]
//   --pacs-clear-cache
// NODE is dicom://CALLED_AE@HOST:PORT or an http(s):// DICOMweb base URL.
class VLPacsCommand {
public:
    // args start with the mode. Exit status: 0 done (every instance arrived),
    // 1 the archive or the cache failed, 2 misuse.
    static int run(int &argc, char **argv, const std::vector<std::string> &args);
};
