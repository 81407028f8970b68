#pragma once

// The volume a command-line mode works on, loaded as opening it in the viewer
// would: the sample volume without PATH; in a folder its preferred stack, or
// the one --series names; a NRRD header with its --data file. Every mode opens
// it into a reading document, as the viewer does, and works on what it holds,
// so that the snapshot, the movie, the render bench and the exports show and
// write the same volume of the same input.

#include "VLVolumeSource.h"

#include <optional>
#include <string>

class VLFrameState2D;
class VLReadingDocument;

class VLCommandVolume {
public:
    struct Source {
        std::optional<std::string> path;
        std::optional<std::string> data;
        std::optional<std::string> series; // UID or UID:STACK
        // Which volume of a stack of several (phases, echoes, time points), from 0.
        size_t volume = 0;
        // The mode loading it, whose usage follows a volume that does not exist.
        std::string mode{};
        // A picture of one slice reads that slice alone (VLSourceRequest::onlySlice).
        std::optional<size_t> onlySlice{};
    };

    // The opened volume with what the 2D view would start it with (the
    // sample volume fills the volume and window only), or why nothing usable
    // came; running out of memory is one of the failures.
    static VLOpenResult open(const Source &source);

    // Opens the source into the document; the exit status, 0 when opened,
    // 2 with the reason and the mode's usage when the volume asked for does
    // not exist (a misuse like any other bad value), else 1 with the reason
    // on stderr (running out of memory among them).
    static int load(const Source &source, VLReadingDocument &document);

    // Opening the 3D viewer refuses colour series and volumes of fewer than
    // 3 slices: 0 when a 3D view can be made, else 1 with the reason said.
    static int refuse3D(const VLFrameState2D &state);

    // Prints "vlview: message" on stderr and returns status.
    static int fail(int status, const std::string &message);
};
