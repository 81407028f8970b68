#pragma once

// The stacks that side-by-side viewports can show: every DICOM stack of
// every PATH given, scanned once as the series browser lists them, with
// where each was found, so that a viewport's UID[:STACK] is opened through
// the one source as opening it in the browser would.

#include "VLVolumeSource.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

class VLViewportStacks {
public:
    struct Found {
        std::string path;                                 // the PATH it was found in
        std::shared_ptr<const std::vector<VLStack>> scan; // all that PATH's stacks
        size_t position = 0;                              // this stack's place in scan

        const VLStack &stack() const { return (*scan)[position]; }
    };

    // What the reader's files tell about a stack beyond its scan: linking
    // compares frames of reference, and never joins two patients by default.
    struct Identity {
        std::string frameOfReferenceUID;
        std::string patientID;
        // With the modality, the kind of study whose layout is remembered.
        std::string bodyPart;
    };

    // Scans each path (a NRRD or NIfTI file, or one without DICOM, adds none).
    static VLViewportStacks scan(const std::vector<std::string> &paths);

    // The stack of that series and index (0 when the choice names none).
    std::optional<Found> find(const VLSeriesChoice &choice) const;
    // Opens a stack found, reading only its files.
    static VLOpenResult open(const Found &found);
    // From the stack's first file; empty strings where it has none.
    static Identity identityOf(const VLStack &stack);

    // One line per stack, "UID:STACK  MODALITY  N slices  DESCRIPTION", for a
    // reader who named one that is not there; "none" when nothing was found.
    std::string listing() const;

private:
    std::vector<Found> m_found;
};
