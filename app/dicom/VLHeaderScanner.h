#pragma once

// Reads every found file's header, up to but not including Pixel Data, and
// makes its record. Large elements before Pixel Data are not loaded either
// (a read length limit), so a scan costs a few kilobytes per file.
//
// Many files are read in the load partition's blocks (16 blocks of n >> 4
// files and a tail), run on a few threads; each block writes only its own
// slots, so the records come back in file-list order whatever ran first.
// Files that cannot be read, or hold no image, are logged and left out. A
// multi-frame file gives a record per frame, in frame order.
//
// Every thread started is joined whatever happens. A thread the system
// refuses leaves its share to the others; what a worker throws (running out
// of memory) stops the scan and is thrown again on the calling thread, as a
// scan on that thread alone would throw it.

#include "VLFoundFile.h"
#include "VLHeaderRecord.h"
#include "VLWorkers.h"

#include <string>
#include <vector>

class VLHeaderScanner {
public:
    static std::vector<VLHeaderRecord> scan(const std::vector<VLFoundFile> &files);

    // How a file's header is read: Quick walks the bytes itself where it can
    // (see VLQuickHeader) and reads the rest through DCMTK; Full reads every
    // file through DCMTK. Both give the same record for every file.
    enum class Reader { Quick, Full };

    // One file's record; false (with the reason) when it has none.
    static bool scanFile(const VLFoundFile &file, VLHeaderRecord &record, std::string *failure,
                         Reader reader = Reader::Quick);
    // One file's records: one, one per frame of a multi-frame object (see
    // VLMultiFrameScan), or one per tile of a mosaic (see VLMosaic); false
    // (with the reason) when it has none.
    static bool scanFrames(const VLFoundFile &file, std::vector<VLHeaderRecord> &records, std::string *failure);

    // Lets a test provoke what a loaded machine does to a parallel scan:
    // beforeStart runs before each helper thread is started (throwing
    // std::system_error there is the system refusing a thread), inWorker as
    // each thread takes a block (throwing std::bad_alloc there is memory
    // running out in a worker). Neither is set outside tests.
    using WorkerFaults = VLWorkers::WorkerFaults;
    static void setWorkerFaults(WorkerFaults faults);
};
