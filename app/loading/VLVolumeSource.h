#pragma once

// The one way a path becomes the current volume, for the window and every
// command-line mode: a NRRD header (with the data file its header names, or
// one given), a NIfTI file (.nii, .nii.gz; its first volume), a DICOM file, a folder or a DICOMDIR, and for the last ones an
// optional series and stack. A folder is scanned first; only the chosen stack
// (the one asked for, else the one the browser opens first) is read.
//
// A single series without positions keeps the instance-number load of a whole
// file list, with its log lines and counts.
//
// Several paths chosen together are one study: a NRRD or NIfTI file among
// them opens alone (the first one), else the DICOM files of every file and
// folder are scanned together and the preferred stack of them all is read.
//
// open() blocks; the window calls it on a worker thread. It returns the new
// volume, complete and never written again, or why there is none.

#include "NRRDfmt.h"
#include "VLData.h"
#include "VLLoadProgress.h"
#include "VLResult.h"
#include "VLSliceDictionary.h"
#include "VLStack.h"
#include "VLUptake.h"
#include "VLWindowPresets.h"
#include "VLWindowValues.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct VLSeriesChoice {
    std::string seriesUID;
    std::optional<size_t> stack; // nothing: the series' preferred stack

    // "UID" or "UID:STACK"; nothing for an empty UID or a bad stack number.
    static std::optional<VLSeriesChoice> parse(const std::string &text);
};

struct VLSourceRequest {
    std::filesystem::path path;
    std::optional<std::filesystem::path> data; // a NRRD header's data file
    std::optional<VLSeriesChoice> series;
    // More than one path: files and folders chosen together, opened as one
    // study (path is then the first of them, for messages).
    std::vector<std::filesystem::path> paths{};
    // The stacks of path when they were scanned already (the catalogue the
    // series browser lists): a folder is then not scanned again.
    std::optional<std::vector<VLStack>> scanned{};
    // Which volume of a stack that holds several (phases, echoes, time
    // points), from 0; a NRRD or NIfTI file has only its first.
    size_t volume = 0;
    // For a picture of one slice: a scanned stack reads that slice alone
    // (from 0, in the stack's spatial order; past the last, the last). The
    // volume keeps the stack's size and place with the other slices zero,
    // and is drawn in 2D only (VLOpenedVolume::partial).
    std::optional<size_t> onlySlice{};
};

struct VLOpenedVolume {
    std::shared_ptr<const VLData> volume;
    VLWindowValues window;
    // The windows a reader can pick (the first slice's, then the modality's)
    // and the modality they were chosen for; both empty for NRRD.
    std::vector<VLWindowPreset> presets;
    std::string modality;
    size_t files = 0;
    size_t slices = 0;
    size_t skipped = 0;
    // The slices keyed "1" to N (the labels come from "1"); nothing for NRRD.
    std::shared_ptr<VLSliceDictionary> dictionary;
    // The imported record, for a NRRD header.
    std::optional<NRRDfmt> nrrd;
    // The stack read, when the path was scanned into series; shared, not
    // copied, by the other volumes of the stack opened from it.
    std::shared_ptr<const VLStack> stack;
    // A sentence for the status bar (uneven spacing, tilt); empty when none.
    std::string notice;
    // Milliseconds between frames of a loop (multi-frame ultrasound, angiography ...), for cine.
    std::optional<double> frameTime;
    // Which volume of the stack this is.
    size_t volumeIndex = 0;
    // Only one slice was read (VLSourceRequest::onlySlice): the others are zero.
    bool partial = false;
    // What the multi-planar panes, 3D and the exports use: the regular grid
    // resampled from the acquired slices when the stack is tilted or unevenly
    // spaced, else the volume itself. The single view shows volume.
    std::shared_ptr<const VLData> regular;

    // The Units of the series and, for PET, its SUV factors or why there are
    // none. A PET stack with SUV opens at SUV 0–5 in inverted grey.
    VLUptake uptake;

    const std::shared_ptr<const VLData> &gridVolume() const { return regular ? regular : volume; }
};

using VLOpenResult = VLResult<VLOpenedVolume>;

class VLVolumeSource {
public:
    // progress, when given, counts the DICOM files to read and read.
    static VLOpenResult open(const VLSourceRequest &request, VLLoadProgress *progress = nullptr);
    // The sample volume as the viewer starts on it: its voxels (read once per
    // process) at the sample window.
    static VLOpenedVolume sample();
    // The stacks of the one DICOM path a request names (a file, a folder, a
    // DICOMDIR), as the series browser lists them; nothing for a NRRD or NIfTI
    // file, a path that does not exist, and several paths. Blocks.
    static std::optional<std::vector<VLStack>> catalogue(const VLSourceRequest &request);
    // Another volume of a stack already opened (its phases, echoes, time
    // points), without scanning again: the stack as opened.stack holds it.
    static VLOpenResult openVolume(const std::shared_ptr<const VLStack> &stack, size_t volume,
                                   VLLoadProgress *progress = nullptr);

private:
    static VLOpenResult openNrrd(const VLSourceRequest &request);
    static VLOpenResult openNifti(const VLSourceRequest &request);
    static VLOpenResult openSeveral(const VLSourceRequest &request, VLLoadProgress *progress);
    static VLOpenResult openDicom(const VLSourceRequest &request, VLLoadProgress *progress);
    // A series read by instance number from its file list; scanned holds the
    // headers the scan gave its files, when there was a scan.
    static VLOpenResult openFileList(const std::filesystem::path &path, const std::vector<std::filesystem::path> &files,
                                     const std::vector<VLHeaderRecord> &scanned, VLLoadProgress *progress);
    static VLOpenResult openLoneSeries(const std::filesystem::path &path, const std::vector<VLStack> &stacks,
                                       VLLoadProgress *progress);
    // shared, when given, is the stack itself, kept by the result instead of a copy.
    static VLOpenResult openStack(const VLStack &stack, VLLoadProgress *progress, size_t volume = 0,
                                  std::shared_ptr<const VLStack> shared = nullptr,
                                  std::optional<size_t> onlySlice = std::nullopt);
    static void resampleToGrid(VLOpenedVolume &opened, const VLStack &stack);
    // A PET series' SUV and the window it opens with; stack when scanned,
    // else the series' first file.
    static void readUptake(VLOpenedVolume &opened, const VLStack *stack, const std::filesystem::path &file);
};
