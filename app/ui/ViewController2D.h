#pragma once

// The content of the main window: the interactive view with its 2D renderer,
// the series labels, the window width and level labels, the slice slider and
// its label, and the three commands of the main window: open DICOM data,
// import a NRRD volume and open a 3D viewer (at most two at a time).
//
// It keeps the volume's window presets and the window it opened with, works
// out the automatic window and runs the cine film; the single and
// multi-planar views and what they share are its VLViewLayout's. A picture
// export draws what its active pane shows.

#include "NRRDfmt.h"
#include "VLFileChooser.h"
#include "VLReadingDocument.h"
#include "VLStackVolumes.h"
#include "VLVolumeCache.h"
#include "VLPictureSource.h"
#include "VLVolumeSource.h"
#include "VLVolumeTitle.h"
#include "VLWindowPresets.h"
#include "ViewController3D.h"

#include <QElapsedTimer>
#include <QFuture>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <memory>
#include <optional>
#include <string>
#include <vector>

class QLabel;
class QSlider;
class VLMTKView;
class VLRenderer2D;
class VLOrientationOverlay;
class VLSeriesBrowser;
class VLStudyList;
class VLData;
class VLSliceDictionary;
class VLCine;
class VLViewLayout;
class VLActivePanePicture;
class WindowController3D;

namespace Ui {
class ViewController2D;
}

class ViewController2D : public QWidget, public VLPictureSource {
    Q_OBJECT

public:
    explicit ViewController2D(QWidget *parent = nullptr);
    ~ViewController2D() override;

    VLRenderer2D *renderer() const { return renderer_; }
    // What this view shows; the multi-planar panes and the 3D windows opened
    // from it read the same.
    const std::shared_ptr<VLReadingDocument> &document() const { return document_; }
    VLMTKView *view() const { return view_; }
    std::shared_ptr<VLSliceDictionary> dicomDictionary() const { return dicomDictionary_; }
    void setDicomDictionary(std::shared_ptr<VLSliceDictionary> dictionary) { dicomDictionary_ = std::move(dictionary); }

    // The dialogs the commands show; tests put their own in.
    void setFileChooser(VLFileChooser chooser) { fileChooser_ = std::move(chooser); }

    // Opens a path given on the command line as the menu would: a NRRD header
    // (with the data file its header names) or a DICOM file or folder.
    void openPath(const QString &path);
    // Opens files and folders chosen together (command line, file manager,
    // a drop) as one study; a single path opens as openPath does.
    void openPaths(const QStringList &paths);
    // File ▸ Add to Browser…, a drop with Ctrl held, Open Recent with Ctrl:
    // each path's studies are listed beside those open, and the view stays.
    // With nothing on view the paths open as openPaths does.
    void addPaths(const QStringList &paths);
    // A folder retrieved from an archive: listed beside what is open, and
    // shown (its series, or the stack a plain open would show).
    void openRetrieved(const QString &folder, const QString &seriesUID);
    // File ▸ Close Study (see VLStudyList).
    void closeStudy();
    VLStudyList *studyList() const { return studyList_; }
    // The paths the application was started on: the sample volume never shows
    // for them, so a path that cannot open leaves the view empty, not showing
    // a volume the reader did not ask for.
    void openOnStart(const QStringList &paths);
    // True while no volume is on view (a start on paths that did not open).
    bool showsNothing() const { return showsNothing_; }
    // Opens what the request names (a path, its data file, a series choice)
    // on a worker; the latest request becomes the current volume.
    void openSource(const VLSourceRequest &request);

    // The window's series browser: it lists every DICOM path opened here, and
    // a stack activated in it comes to openSeries. Not owned.
    void setSeriesBrowser(VLSeriesBrowser *browser);
    VLOrientationOverlay *orientationOverlay() const { return orientation_; }

    // The 3D window slots: the window controller and its content.
    WindowController3D *wc3D() const { return _wc3D.get(); }
    ViewController3D *vc3D() const { return _vc3D; }
    WindowController3D *wc3D2() const { return _wc3D2.get(); }
    ViewController3D *vc3D2() const { return _vc3D2; }

    QLabel *wwLabel() const;
    QLabel *wlLabel() const;
    QSlider *selectedZslider() const;
    QLabel *selectedZLabel() const;
    QLabel *patientNameLabel() const;
    QLabel *patientIDLabel() const;
    QLabel *patientAgeLabel() const;
    QLabel *patientSexLabel() const;
    QLabel *modalityLabel() const;
    QLabel *imageSizeLabel() const;
    QLabel *xfer2Label() const;
    // What the view shows (series, stack) and a warning about its slices, top right.
    QLabel *captionLabel() const { return caption_; }

    // The window presets of the volume on screen and the window it opened with.
    const std::vector<VLWindowPreset> &windowPresets() const { return presets_; }
    VLWindowValues fileWindow() const { return fileWindow_; }
    VLCine *cine() const { return cine_; }
    // The single and multi-planar views and what they share.
    VLViewLayout *viewLayout() const { return viewLayout_; }
    // Beside the slice slider for a stack of several volumes (phases,
    // echoes, time points), hidden otherwise; Ctrl+Right and Ctrl+Left step it.
    QSlider *volumeSlider() const { return stackVolumes_->slider(); }
    QLabel *volumeLabel() const { return stackVolumes_->label(); }
    QAction *nextVolumeAction() const { return stackVolumes_->nextAction(); }
    QAction *previousVolumeAction() const { return stackVolumes_->previousAction(); }
    // The volumes of the stack on view kept in memory.
    const VLVolumeCache &volumeCache() const { return stackVolumes_->cache(); }
    // Shows volume index of the stack on view (from the cache, else opened on
    // a worker), keeping slice, window, zoom, pan and measurements.
    void showStackVolume(size_t index) { stackVolumes_->show(index); }

    QSize pictureShownSize() const override;
    Content pictureContent() const override;
    // Exports are named after the patient, the series and the slice shown.
    VLExportName exportName() const override;

public slots:
    void selectedZsliderAction();
    void menuOpenDicomAction();
    // File ▸ Add to Browser…: the chooser of File ▸ Open…, then addPaths.
    void menuAddToBrowserAction();
    void menuImportAction();
    // File ▸ Export ▸ NIfTI…: the current volume and its sidecar, written on a worker.
    void menuExportNiftiAction();
    void menuShow3DViewerAction();
    // The DICOM file of the slice on screen; empty for other volumes.
    QString fileOnScreen() const;
    // A stack chosen in the series browser.
    void openSeries(const QString &path, const QString &seriesUID, int stack);
    // One window for every pane.
    void applyWindow(qint64 level, qint64 width);
    void restoreFileWindow();
    // The window of the slice on screen from its samples; grey volumes only.
    void autoWindow();
    // The next slice of the active pane, back to the first after the last.
    void stepCine();
    // The next or previous volume of the stack, round from the last to the first.
    void stepVolume(int steps) { stackVolumes_->step(steps); }

signals:
    // A short message for the window's status bar.
    void statusMessage(const QString &message);
    // A path or paths chosen to open (menu, command line, drop) have opened;
    // the recent-studies list keeps them. What did not open is not kept.
    void pathsChosen(const QStringList &paths);
    // An open failed; the reason is for the reader, in a message box.
    void openFailed(const QString &reason);
    // A parallel load is under way: files read out of files found.
    void loadProgress(qulonglong filesRead, qulonglong filesFound);
    void loadingChanged(bool loading);
    // A DICOM load or NRRD import has replaced the current volume.
    void volumeChanged();
    // The volume on screen and the name of what it shows, for the 3D windows
    // that follow this view: after every open, and again when the series
    // browser's listing tells more about the same volume. grey is false for
    // colour volumes, which are drawn in 2D only.
    void volumeShown(const std::shared_ptr<const VLData> &volume, bool grey, const QString &title);
    void windowPresetsChanged();
    // The slice on screen comes from another file (fileOnScreen()).
    void fileOnScreenChanged(const QString &path);
    // The new volume is a loop whose file gives the time between its frames (ms).
    void frameTimeFound(double milliseconds);

private:
    void viewDidLoad();
    void observeValueForKeyPath(const char *keyPath);
    static bool cancelled(const QString &chosen);
    void sourceOpened(const VLOpenResult &result);
    void documentShowsVolume();
    void showNothing();
    void documentShowsStackVolume();
    // The series browser lists the stacks the document's catalogue holds.
    void listCatalogue();
    void reportProgress();
    void seriesOpened(const VLOpenedVolume &opened);
    void finishSingleFile();
    void finishSeries();
    void setSeriesLabels(const VLDicomFile &first);
    void nrrdImported(const NRRDfmt &record);
    // A volume read without DICOM slices (NIfTI): its window, no patient labels.
    void volumeOpened(const VLOpenedVolume &opened);
    // The current volume's value map; identity before any volume.
    VLValueMap valueMap() const;
    void showSliderFor(quint64 depth);
    void placeBesideMainWindow(QWidget &viewer, int slot) const;
    void showOrientation();
    void showCaption();
    void frameShown();
    void takeWindows(const VLOpenedVolume &opened);
    void nameVolume(const VLOpenedVolume &opened);
    void countStacks();
    VLActivePanePicture activePanePicture() const;

    std::unique_ptr<Ui::ViewController2D> ui_;
    std::shared_ptr<VLReadingDocument> document_;
    VLMTKView *view_ = nullptr;
    std::unique_ptr<WindowController3D> _wc3D;
    QPointer<ViewController3D> _vc3D;
    std::unique_ptr<WindowController3D> _wc3D2;
    QPointer<ViewController3D> _vc3D2;
    VLRenderer2D *renderer_ = nullptr;
    std::shared_ptr<VLSliceDictionary> dicomDictionary_;

    VLFileChooser fileChooser_;
    // The workers opening volumes; only the latest one's result is shown.
    std::vector<QFuture<VLOpenResult>> opening_;
    quint64 openGeneration_ = 0;
    // The latest open's counts, polled now and then while it reads.
    std::shared_ptr<VLLoadProgress> progress_;
    QTimer progressTimer_;
    size_t reportedRead_ = 0;
    // The file or folder of the latest open, for its messages.
    QString loadingName_;
    // The paths of the next open, kept in Open Recent once they have opened.
    QStringList pendingRecent_;
    bool showsNothing_ = false;
    // The next open's stacks join the catalogue instead of replacing it.
    bool addsToCatalogue_ = false;
    // The sample volume comes on view again (every study closed).
    bool showingSample_ = false;
    // From the latest open to its first frame on screen.
    QElapsedTimer openClock_;
    bool awaitingFirstFrame_ = false;
    // The number after the slash of the slice label: the slices of the
    // volume on screen.
    quint64 sliceTotal_ = 463;

    std::vector<VLWindowPreset> presets_;
    VLWindowValues fileWindow_;
    VLCine *cine_ = nullptr;
    // The modality of the volume on screen; CT values are Hounsfield units.
    std::string modality_;
    VLViewLayout *viewLayout_ = nullptr;

    // The volumes of a stack of several: slider, keys, cache and film.
    VLStackVolumes *stackVolumes_ = nullptr;

    VLOrientationOverlay *orientation_ = nullptr;
    QLabel *caption_ = nullptr;
    QPointer<VLSeriesBrowser> seriesBrowser_;
    // Adds and closes studies beside the one on view.
    VLStudyList *studyList_ = nullptr;
    // What the volume on screen is called, and its series for the stack count.
    VLVolumeTitle title_ = VLVolumeTitle::sample();
    QString titleSeriesUID_;
};
