#pragma once

#include <string>
#include <vector>

// vlview --dump FILE...: each file's data set in the DICOM JSON model, one
// object per line, bulk data as its VR only. A file that cannot be read gets
// an error line on standard error and the others are still printed.
class VLDumpCommand {
public:
    // Returns the process exit status: 0 when every file was printed, 1 otherwise.
    static int run(const std::vector<std::string> &paths);
};
