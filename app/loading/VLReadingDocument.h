#pragma once

// What a reader has open, apart from any window or renderer: the catalogue of
// stacks scanned from the paths opened (the series browser lists it), the
// volume the views show with everything that came with it (its windows, its
// slices, the stack it was read from), the window it is shown at, and a cursor
// in patient space (LPS millimetres) that the views share.
//
// The views and the command-line modes read it and change it through these
// calls; nobody asks a renderer for the volume. Listeners hear every change
// after it is made, in the order they were added. It is not thread-safe: it
// lives on one thread (the GUI thread in the viewer), and a volume opened on a
// worker is handed over to show() there.
//
// It starts on the volume it is given (the viewer gives it the sample
// volume), or on none.

#include "VLVolumeSource.h"

#include <glm/vec3.hpp>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

// One path opened (a file, a folder or a DICOMDIR) and the stacks scanned
// from it. Only headers: a stack's volumes are read from its files when a
// view asks, so a listed study costs no pixels.
struct VLCatalogueSource {
    std::filesystem::path path;
    std::vector<VLStack> stacks;
};

class VLReadingDocument {
public:
    enum class Change {
        Catalogue, // the stacks of the paths opened
        Volume,    // a new volume on view (its window changes with it)
        StackVolume, // another volume of the stack on view; window and cursor stay
        Window,    // level and width
        Cursor,    // the shared point in patient space
    };
    using Listener = std::function<void(Change)>;

    explicit VLReadingDocument(VLOpenedVolume initial = {});

    // The one way an opened volume comes on view: it replaces the volume and
    // its window at once, and the cursor moves to the new volume's centre. A
    // result without a volume is refused and changes nothing.
    bool show(VLOpenedVolume opened);
    const VLOpenedVolume &opened() const { return opened_; }
    const std::shared_ptr<const VLData> &volume() const { return opened_.volume; }
    // Another volume of the stack on view (a phase, an echo, a time point):
    // the reader keeps the window (in the file's units, should the volumes
    // store their samples through different maps) and the cursor while
    // stepping through them.
    // Refused, changing nothing, without a volume or when it comes from
    // another stack (that one needs show()).
    bool showStackVolume(VLOpenedVolume opened);
    // Counts the volumes shown since the first, so that work started on one
    // can tell whether it still applies.
    uint64_t generation() const { return generation_; }

    // Level and width as the views show them; the photometric code is the
    // volume's and stays.
    const VLWindowValues &window() const { return window_; }
    void setWindow(int64_t level, int64_t width);

    const glm::dvec3 &cursor() const { return cursor_; }
    void setCursor(const glm::dvec3 &patient);

    // The stacks found in the paths opened, in the browser's order.
    const std::vector<std::filesystem::path> &cataloguePaths() const { return cataloguePaths_; }
    const std::vector<VLStack> &catalogue() const { return catalogue_; }
    // Replaces every source: what a plain open does. Paths without stacks
    // (files chosen together, a NRRD volume) list nothing.
    void setCatalogue(std::vector<std::filesystem::path> paths, std::vector<VLStack> stacks);

    // Several studies open at once: each path keeps its own stacks.
    const std::vector<VLCatalogueSource> &sources() const { return sources_; }
    // The source of path; null when it is not listed.
    const VLCatalogueSource *sourceFor(const std::filesystem::path &path) const;
    // Adds path's stacks after the others, or replaces them when path is
    // listed already (scanned again). No stacks removes path instead.
    void addSource(std::filesystem::path path, std::vector<VLStack> stacks);
    // Takes one study out of path's stacks, and path itself once it lists
    // nothing more. False, changing nothing, when it was not listed. The
    // volume on view stays: what to show instead is the caller's choice.
    bool removeStudy(const std::filesystem::path &path, const std::string &studyUID);

    // A number to remove the listener with.
    int addListener(Listener listener);
    void removeListener(int id);

private:
    void notify(Change change);
    void keepWindowValues(const VLValueMap &before, const VLValueMap &after);
    static glm::dvec3 centreOf(const VLData &volume);
    void catalogueChanged();

    VLOpenedVolume opened_;
    uint64_t generation_ = 0;
    VLWindowValues window_;
    glm::dvec3 cursor_{0.0};
    std::vector<std::filesystem::path> cataloguePaths_;
    std::vector<VLStack> catalogue_;
    std::vector<VLCatalogueSource> sources_;
    std::vector<std::pair<int, Listener>> listeners_;
    int nextListener_ = 1;
};
