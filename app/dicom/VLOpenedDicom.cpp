#include "VLOpenedDicom.h"

std::unique_ptr<VLOpenedDicom> VLOpenedDicom::open(const std::string &path, std::string *failure,
                                                   Uint32 maxReadLength)
{
    // DCMTK opens the name it is given, and opens it again later for large
    // values such as the pixel data; a FIFO would block it. It is handed the
    // checked, already open file under a name that cannot be swapped.
    std::unique_ptr<VLOpenedDicom> opened(new VLOpenedDicom(path));
    if (!opened->checked_.good()) {
        if (failure)
            *failure = "cannot be read: " + opened->checked_.error();
        return nullptr;
    }
    const OFCondition loaded = opened->format_.loadFile(opened->checked_.reopenName().c_str(), EXS_Unknown,
                                                        EGL_noChange, maxReadLength, ERM_autoDetect);
    if (loaded.bad()) {
        if (failure)
            *failure = std::string("cannot be read as DICOM: ") + loaded.text();
        return nullptr;
    }
    return opened;
}
