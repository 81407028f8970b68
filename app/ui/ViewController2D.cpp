#include "ViewController2D.h"

#include "ui_ViewController2D.h"

#include "VLActivePanePicture.h"
#include "VLAutoWindow.h"
#include "VLCine.h"
#include "VLData.h"
#include "VLLog.h"
#include "VLMTKView.h"
#include "VLPaneOverlay.h"
#include "VLMeasurementOverlay.h"
#include "VLNiftiExport.h"
#include "VLNiftiReader.h"
#include "VLNrrdImport.h"
#include "VLValueText.h"
#include "VLOrientationLabels.h"
#include "VLOrientationOverlay.h"
#include "VLRenderer2D.h"
#include "VLRenderer3D.h"
#include "VLSeriesBrowser.h"
#include "VLSliceDictionary.h"
#include "VLSliceWarning.h"
#include "VLStackVolumes.h"
#include "VLStoryboard.h"
#include "VLStudyList.h"
#include "VLViewLayout.h"
#include "VLViewportGrid.h"
#include "VLWindowStyle.h"
#include "ViewController3D.h"
#include "WindowController3D.h"

#include <QAction>
#include <QFileInfo>
#include <QScreen>
#include <QtConcurrent/QtConcurrent>

#include <algorithm>
#include <new>
#include <utility>

namespace {

// A label's prefix and value; an absent value (text that was not UTF-8) shows the prefix alone.
QString labelText(const char *prefix, const VLDicomFile::Text &value)
{
    return QString::fromUtf8(prefix) + (value ? QString::fromStdString(*value) : QString());
}

std::filesystem::path toPath(const QString &path) { return std::filesystem::path(path.toStdU16String()); }

} // namespace

ViewController2D::ViewController2D(QWidget *parent)
    : QWidget(parent), ui_(std::make_unique<Ui::ViewController2D>()), document_(std::make_shared<VLReadingDocument>(VLVolumeSource::sample())),
      fileChooser_(VLFileChooser::dialogs())
{
    ui_->setupUi(this);
    document_->addListener([this](VLReadingDocument::Change change) {
        if (change == VLReadingDocument::Change::Volume)
            documentShowsVolume();
        else if (change == VLReadingDocument::Change::StackVolume)
            documentShowsStackVolume();
        else if (change == VLReadingDocument::Change::Catalogue)
            listCatalogue();
    });
    viewDidLoad();
    // How often a running open reports its progress.
    progressTimer_.setInterval(100);
    connect(&progressTimer_, &QTimer::timeout, this, &ViewController2D::reportProgress);
    orientation_ = new VLOrientationOverlay(view_);
    connect(view_, &QOpenGLWidget::frameSwapped, this, &ViewController2D::frameShown);
    connect(this, &ViewController2D::volumeChanged, this, &ViewController2D::showOrientation);
    cine_ = new VLCine(this);
    connect(cine_, &VLCine::step, this, &ViewController2D::stepCine);
    connect(this, &ViewController2D::volumeChanged, cine_, &VLCine::stop);
    stackVolumes_ = new VLStackVolumes(document_, renderer_, cine_, ui_->selectedZslider, this);
    connect(stackVolumes_, &VLStackVolumes::statusMessage, this, &ViewController2D::statusMessage);
    connect(stackVolumes_, &VLStackVolumes::frameTimeFound, this, &ViewController2D::frameTimeFound);
    connect(cine_, &VLCine::runningChanged, stackVolumes_, [this](bool running) {
        if (!running)
            stackVolumes_->filmStopped();
    });
    viewLayout_ = new VLViewLayout(ui_->layoutStack, view_, renderer_, *document_, ui_->selectedZslider);
    connect(viewLayout_, &VLViewLayout::statusMessage, this, &ViewController2D::statusMessage);
    connect(viewLayout_, &VLViewLayout::layoutChanged, cine_, &VLCine::stop);
    connect(this, &ViewController2D::volumeChanged, this, [this] { viewLayout_->showVolume(modality_); });
    viewLayout_->showVolume(modality_);
    viewLayout_->measurementOverlay()->keepScaleBarAbove(ui_->wlLabel);
    showOrientation();
    caption_ = new QLabel(view_);
    caption_->setObjectName(QStringLiteral("captionLabel"));
    caption_->setAlignment(Qt::AlignRight);
    VLWindowStyle::styleLabel(caption_);
    ui_->seriesBox->addWidget(caption_);
    showCaption();
    studyList_ = new VLStudyList(document_, this);
    connect(studyList_, &VLStudyList::statusMessage, this, &ViewController2D::statusMessage);
    connect(studyList_, &VLStudyList::pathsAdded, this, &ViewController2D::pathsChosen);
    connect(studyList_, &VLStudyList::openRequested, this, &ViewController2D::openSeries);
    connect(studyList_, &VLStudyList::sampleRequested, this, [this] {
        showingSample_ = true;
        document_->show(VLVolumeSource::sample());
    });
}

ViewController2D::~ViewController2D()
{
    // Workers still opening a volume must finish first. Waiting may run a
    // finished open's continuation here, on a window half torn down: a
    // generation of its own makes it show nothing.
    ++openGeneration_;
    for (QFuture<VLOpenResult> &future : opening_)
        future.waitForFinished();
    // The layout listens to the document, which goes with this controller's
    // members, before Qt would delete the layout among the widgets' children;
    // the stack's volumes wait for their readers, which hold the renderer's state.
    delete stackVolumes_;
    delete viewLayout_;
}

void ViewController2D::viewDidLoad()
{
    view_ = ui_->mtkView;
    renderer_ = new VLRenderer2D(view_, document_->volume(), this);
    view_->setDelegate(renderer_);
    renderer_->drawableSizeWillChange(view_, view_->drawableSize());
    connect(renderer_, &VLRenderer2D::wlChanged, this, [this] { observeValueForKeyPath("wl"); });
    connect(renderer_, &VLRenderer2D::wwChanged, this, [this] { observeValueForKeyPath("ww"); });
    connect(renderer_, &VLRenderer2D::selectedZChanged, this, [this] { observeValueForKeyPath("selectedZ"); });
    connect(renderer_, &VLRenderer2D::selectedZChanged, this, [this] { emit fileOnScreenChanged(fileOnScreen()); });
    // Another slice drops the one drawn from another volume (see VLFrameState2D).
    connect(renderer_, &VLRenderer2D::selectedZChanged, this, [this] {
        if (stackVolumes_)
            stackVolumes_->sliceChanged();
    });
    connect(this, &ViewController2D::volumeChanged, this, [this] { emit fileOnScreenChanged(fileOnScreen()); });
    connect(renderer_, &VLRenderer2D::drawingProblem, this, &ViewController2D::statusMessage);

    const std::pair<QLabel *, const char *> initialTexts[] = {
        {ui_->wwLabel, "WW"},
        {ui_->wlLabel, "WL"},
        {ui_->patientNameLabel, "Patient Name: BUNDLE"},
        {ui_->patientIDLabel, "ID: 00000"},
        {ui_->patientAgeLabel, "Age:"},
        {ui_->patientSexLabel, "Sex:"},
        {ui_->selectedZLabel, "1/463"},
        {ui_->modalityLabel, "CT"},
        {ui_->imageSizeLabel, "512x512"},
        {ui_->xfer2Label, "LittleEndian"},
    };
    for (const auto &[label, text] : initialTexts) {
        VLWindowStyle::styleLabel(label);
        label->setText(QString::fromUtf8(text));
    }

    const quint64 depth = document_->volume()->depth();
    if (depth >= 2)
        showSliderFor(depth);
    connect(ui_->selectedZslider, &QSlider::valueChanged, this, &ViewController2D::selectedZsliderAction);
}

void ViewController2D::showSliderFor(quint64 depth)
{
    sliceTotal_ = depth;
    QSlider *slider = ui_->selectedZslider;
    const QSignalBlocker quiet(slider);
    slider->setMinimum(0);
    slider->setMaximum(static_cast<int>(depth - 1));
    slider->setValue(0);
    slider->show();
    ui_->selectedZLabel->show();
}

void ViewController2D::observeValueForKeyPath(const char *keyPath)
{
    const QByteArray key(keyPath);
    if (key == "ww")
        ui_->wwLabel->setText("WW: " + QString::fromStdString(VLValueText::width(renderer_->ww(), valueMap())));
    if (key == "wl")
        ui_->wlLabel->setText("WL: " + QString::fromStdString(VLValueText::level(renderer_->wl(), valueMap())));
    if (key == "selectedZ")
        ui_->selectedZLabel->setText(
            QString::asprintf("%d/%llu", renderer_->selectedZ() + 1, static_cast<unsigned long long>(sliceTotal_)));
}

QString ViewController2D::fileOnScreen() const
{
    if (!dicomDictionary_)
        return {};
    const std::filesystem::path file = dicomDictionary_->fileForNumber(size_t(renderer_->selectedZ()) + 1);
    return QString::fromStdString(file.string());
}

void ViewController2D::selectedZsliderAction()
{
    if (document_->volume()->depth() <= 1)
        return;
    renderer_->setSelectedZ(ui_->selectedZslider->value());
}

void ViewController2D::menuOpenDicomAction()
{
    vlLog("menuOpenDicomAction@VC");
    const QString chosen = fileChooser_.chooseDicomFileOrFolder(this);
    if (!cancelled(chosen))
        openPath(chosen);
}

void ViewController2D::menuAddToBrowserAction()
{
    const QString chosen = fileChooser_.chooseDicomFileOrFolder(this);
    if (!cancelled(chosen))
        addPaths({chosen});
}

// A dialog's empty answer is its Cancel button, and the log says so.
bool ViewController2D::cancelled(const QString &chosen)
{
    if (!chosen.isEmpty())
        return false;
    vlLog("Cancel button was pressed.");
    return true;
}

void ViewController2D::openPath(const QString &path)
{
    const std::filesystem::path chosen = toPath(path);
    // A NRRD or NIfTI file holds one volume: there is no series to browse.
    // Other paths are listed once the open has scanned them.
    if (VLNrrdImport::isHeaderFile(chosen) || VLNiftiReader::isNiftiFile(chosen))
        document_->setCatalogue({}, {});
    pendingRecent_ = {path};
    openSource(VLSourceRequest{chosen, std::nullopt, std::nullopt});
}

void ViewController2D::openPaths(const QStringList &paths)
{
    if (paths.size() == 1)
        openPath(paths.first());
    if (paths.size() <= 1)
        return;
    VLSourceRequest request{toPath(paths.first()), std::nullopt, std::nullopt};
    for (const QString &path : paths)
        request.paths.push_back(toPath(path));
    // The browser lists the scan of one path; a chosen set has none to show.
    document_->setCatalogue({}, {});
    pendingRecent_ = paths;
    openSource(request);
}

void ViewController2D::openOnStart(const QStringList &paths)
{
    if (paths.isEmpty())
        return;
    showNothing();
    openPaths(paths);
}

// The view, its labels and sliders go; the window's background stays.
void ViewController2D::showNothing()
{
    showsNothing_ = true;
    ui_->layoutStack->hide();
    ui_->selectedZslider->hide();
}

void ViewController2D::addPaths(const QStringList &paths)
{
    if (showsNothing_)
        openPaths(paths);
    else
        studyList_->add(paths);
}

// The retrieved study joins the listed ones rather than replacing them: the
// reader retrieved a prior to compare with what is open.
void ViewController2D::openRetrieved(const QString &folder, const QString &seriesUID)
{
    addsToCatalogue_ = true;
    if (seriesUID.isEmpty())
        openPath(folder);
    else
        openSeries(folder, seriesUID, 0);
}

void ViewController2D::closeStudy() { studyList_->closeStudy(); }

void ViewController2D::setSeriesBrowser(VLSeriesBrowser *browser)
{
    seriesBrowser_ = browser;
    studyList_->setSeriesBrowser(browser);
    connect(browser, &VLSeriesBrowser::stackActivated, this, &ViewController2D::openSeries);
    connect(browser, &VLSeriesBrowser::stacksListed, this, &ViewController2D::countStacks);
}

// A stack chosen in the browser opens through the same source as any path;
// the browser keeps its list and marks nothing new.
void ViewController2D::openSeries(const QString &path, const QString &seriesUID, int stack)
{
    vlLog("Series %s, stack %d of %s was chosen.", seriesUID.toUtf8().constData(), stack, path.toUtf8().constData());
    // Side by side, the chosen stack fills the active viewport and the
    // others keep theirs.
    if (viewLayout_->layout() == VLLayout::viewports) {
        viewLayout_->viewportGrid()->openInActive(path, seriesUID, stack);
        return;
    }
    VLSeriesChoice choice{seriesUID.toStdString(), static_cast<size_t>(std::max(stack, 0))};
    VLSourceRequest request{toPath(path), std::nullopt, std::move(choice)};
    // The stacks listed were scanned when the path was opened.
    if (const VLCatalogueSource *source = document_->sourceFor(request.path))
        request.scanned = source->stacks;
    openSource(request);
}

// Paths chosen together are one study without a listing: the browser empties.
void ViewController2D::listCatalogue()
{
    if (!seriesBrowser_)
        return;
    if (document_->sources().empty())
        seriesBrowser_->clear();
    else
        seriesBrowser_->showCatalogue(document_->sources());
}

void ViewController2D::showOrientation()
{
    orientation_->setLabels(VLOrientationLabels::forVolume(*document_->volume()));
}

// The series and stack on view, and what is uneven about its slices, stay in
// every view's overlay for as long as the volume is shown.
void ViewController2D::showCaption()
{
    QStringList lines{title_.caption()};
    if (const QString warning = VLSliceWarning::forVolume(document_->opened()); !warning.isEmpty())
        lines << warning;
    caption_->setText(lines.join(QLatin1Char('\n')));
    viewLayout_->setCaption(lines);
}

// The source reads on a worker (a folder is scanned, then hundreds of
// megabytes decoded); the finished volume comes back to this thread, which
// makes it current. Only the latest open is shown.
void ViewController2D::openSource(const VLSourceRequest &request)
{
    emit loadingChanged(true);
    loadingName_ = QString::fromStdU16String(request.path.filename().u16string());
    openClock_.start();
    awaitingFirstFrame_ = false;
    const quint64 generation = ++openGeneration_;
    const QStringList recent = std::exchange(pendingRecent_, {});
    const bool adding = std::exchange(addsToCatalogue_, false);
    // Finished openers are dropped; running ones are kept for the destructor.
    std::erase_if(opening_, [](const QFuture<VLOpenResult> &future) { return future.isFinished(); });
    progress_ = std::make_shared<VLLoadProgress>();
    reportedRead_ = 0;
    progressTimer_.start();
    // A plain open of one DICOM path scans it once: the stacks go to the
    // document (and so to the series browser) as soon as they are known, and
    // the open reads the preferred one from the same scan. A scan that finds
    // nothing lists nothing: a folder that cannot open keeps the browser on
    // what was open.
    QFuture<VLOpenResult> future = QtConcurrent::run([this, request, generation, adding, progress = progress_] {
        VLSourceRequest listed = request;
        if (!listed.scanned && (!listed.series || adding))
            listed.scanned = VLVolumeSource::catalogue(listed);
        if (listed.scanned && !request.scanned && !listed.scanned->empty())
            QMetaObject::invokeMethod(
                this, [this, generation, adding, path = listed.path, stacks = *listed.scanned] {
                    if (generation != openGeneration_)
                        return;
                    if (adding)
                        document_->addSource(path, stacks);
                    else
                        document_->setCatalogue({path}, stacks);
                },
                Qt::QueuedConnection);
        return VLVolumeSource::open(listed, progress.get());
    });
    opening_.push_back(future);
    future.then(this, [this, generation, recent](const VLOpenResult &result) {
        if (generation != openGeneration_)
            return;
        sourceOpened(result);
        if (result.ok() && !recent.isEmpty())
            emit pathsChosen(recent);
    });
}

void ViewController2D::reportProgress()
{
    const size_t read = progress_->read.load(std::memory_order_relaxed);
    const size_t found = progress_->found.load(std::memory_order_relaxed);
    if (found == 0 || read == reportedRead_)
        return;
    reportedRead_ = read;
    emit loadProgress(read, found);
}

void ViewController2D::sourceOpened(const VLOpenResult &result)
{
    progressTimer_.stop();
    reportProgress();
    emit loadingChanged(false);
    if (!result.ok()) {
        const VLFailure &failure = result.failure();
        const QString reason = failure.outOfMemory ? tr("Not enough memory to load %1").arg(loadingName_)
                                                   : QString::fromStdString(failure.reason);
        emit statusMessage(reason);
        emit openFailed(reason);
        return;
    }
    document_->show(result.value());
}

// Every volume comes on view here, whatever it was read from: the renderer
// takes it at its window first, then the labels, the slider and the windows
// that follow this view catch up.
void ViewController2D::documentShowsVolume()
{
    const VLOpenedVolume &opened = document_->opened();
    showsNothing_ = false;
    ui_->layoutStack->show();
    renderer_->show(opened.volume, opened.window);
    takeWindows(opened);
    if (opened.nrrd)
        nrrdImported(*opened.nrrd);
    else if (!opened.dictionary)
        volumeOpened(opened);
    else
        seriesOpened(opened);
    nameVolume(opened);
    showCaption();
    if (seriesBrowser_)
        seriesBrowser_->setPatientOnView(opened.stack ? opened.stack->first().patientKey() : std::nullopt);
    stackVolumes_->start(opened);
    emit volumeShown(opened.gridVolume(), opened.window.photointerpret != 0, title_.text());
    // A PET stack without SUV says what keeps it from one, after any notice.
    std::string message = opened.notice;
    if (opened.uptake.suv && !opened.uptake.suv->ok())
        message += (message.empty() ? "" : " ") + std::string("No SUV: ") + opened.uptake.suv->failure().reason;
    if (!message.empty())
        emit statusMessage(QString::fromStdString(message));
    awaitingFirstFrame_ = true;
}

// What a reader waits for, from choosing a study to seeing it: logged once
// per open, when the first frame with the new volume has been drawn.
void ViewController2D::frameShown()
{
    if (!awaitingFirstFrame_)
        return;
    awaitingFirstFrame_ = false;
    vlLog("%s on screen %.3f s after it was chosen", loadingName_.toUtf8().constData(),
          static_cast<double>(openClock_.nsecsElapsed()) / 1e9);
}

void ViewController2D::seriesOpened(const VLOpenedVolume &opened)
{
    dicomDictionary_ = opened.dictionary;
    const std::shared_ptr<VLDicomFile> first = dicomDictionary_->objectForKey("1");
    if (opened.files == 1 && opened.slices <= 1)
        finishSingleFile();
    else
        finishSeries();
    setSeriesLabels(*first);
    emit statusMessage(tr("Loaded %n slice(s)", nullptr, static_cast<int>(opened.slices)));
    emit volumeChanged();
    if (opened.frameTime)
        emit frameTimeFound(*opened.frameTime);
}

// The file opened names a NRRD or NIfTI volume; the patient, series and stack
// name a DICOM one.
void ViewController2D::nameVolume(const VLOpenedVolume &opened)
{
    titleSeriesUID_.clear();
    const std::shared_ptr<VLDicomFile> first = opened.dictionary ? opened.dictionary->objectForKey("1") : nullptr;
    if (std::exchange(showingSample_, false)) {
        title_ = VLVolumeTitle::sample();
        return;
    }
    if (!first) {
        title_ = VLVolumeTitle::file(loadingName_);
        return;
    }
    if (!opened.stack) {
        title_ = VLVolumeTitle::series(loadingName_, first->demographics().name, std::nullopt, std::nullopt);
        return;
    }
    const VLHeaderRecord &record = opened.stack->first();
    title_ = VLVolumeTitle::series(loadingName_, first->demographics().name, record.seriesNumber,
                                   record.seriesDescription);
    title_.setStack(opened.stack->index, std::nullopt);
    titleSeriesUID_ = QString::fromStdString(opened.stack->seriesUID);
    countStacks();
}

// The browser lists the stacks on a thread of its own, before or after the
// volume arrives: the title takes their number whenever it is known.
void ViewController2D::countStacks()
{
    if (titleSeriesUID_.isEmpty() || !seriesBrowser_)
        return;
    const int count = seriesBrowser_->stackCount(titleSeriesUID_);
    if (count <= 0 || title_.stackCount() == size_t(count))
        return;
    title_.setStackCount(size_t(count));
    showCaption();
    emit volumeShown(document_->opened().gridVolume(), document_->window().photointerpret != 0, title_.text());
}

// One slice: no slider, but the label still says "1/1" so that the view
// reads as a whole series of one, not as a missing count.
void ViewController2D::finishSingleFile()
{
    ui_->selectedZslider->hide();
    sliceTotal_ = 1;
    renderer_->setSelectedZ(0);
    observeValueForKeyPath("selectedZ");
    ui_->selectedZLabel->show();
}

void ViewController2D::finishSeries()
{
    showSliderFor(dicomDictionary_->count());
    renderer_->setSelectedZ(0);
    ui_->selectedZLabel->show();
}

void ViewController2D::setSeriesLabels(const VLDicomFile &first)
{
    // The file's own values only: an absent one leaves its label bare.
    const VLDicomFile::Demographics patient = first.demographics();
    ui_->patientNameLabel->setText(labelText("Patient Name:", patient.name));
    ui_->patientIDLabel->setText(labelText("ID:", patient.id));
    ui_->patientAgeLabel->setText(labelText("Age:", patient.age));
    ui_->patientSexLabel->setText(labelText("Sex:", patient.sex));
    ui_->modalityLabel->setText(labelText("", first.modality()));
    ui_->xfer2Label->setText(VLPaneOverlay::transferText(QString::fromStdString(first.xfer2()), first.lossy()));
    ui_->imageSizeLabel->setText(QStringLiteral("%1x%2").arg(first.width()).arg(first.height()));
}

void ViewController2D::takeWindows(const VLOpenedVolume &opened)
{
    presets_ = opened.presets;
    fileWindow_ = opened.window;
    modality_ = opened.modality;
    emit windowPresetsChanged();
}

void ViewController2D::applyWindow(qint64 level, qint64 width) { viewLayout_->setWindow(level, width); }

void ViewController2D::restoreFileWindow() { applyWindow(fileWindow_.wl, fileWindow_.ww); }

void ViewController2D::autoWindow()
{
    const std::shared_ptr<const VLData> volume = document_->volume();
    const std::optional<VLAutoWindow::Window> window =
        renderer_->photointerpret() == 0 ? std::nullopt
                                         : VLAutoWindow::forSlice(*volume, static_cast<uint64_t>(renderer_->selectedZ()));
    if (!window) {
        emit statusMessage(tr("No automatic window for this volume"));
        return;
    }
    applyWindow(window->level, window->width);
}

// A stack of several volumes plays its volumes at the slice on view; other
// volumes play their slices. A tick that comes while the next slice is
// still being read is skipped, so the film waits for the disk.
void ViewController2D::stepCine()
{
    if (stackVolumes_->multiVolume()) {
        if (stackVolumes_->refused())
            cine_->stop();
        else if (!stackVolumes_->readingFilm())
            stackVolumes_->stepFilm();
        return;
    }
    if (!viewLayout_->stepActivePane())
        cine_->stop();
}

void ViewController2D::menuImportAction()
{
    vlLog("menuImportAction@VC");
    const QString header = fileChooser_.chooseNrrdHeader(this);
    if (cancelled(header))
        return;
    // The header is read here only to offer its encoding in the data dialog.
    std::optional<NRRDfmt> record = VLNrrdImport::readHeader(toPath(header));
    if (!record) {
        emit statusMessage(tr("%1 is not a NRRD volume this viewer can read").arg(QFileInfo(header).fileName()));
        return;
    }
    // A header that names its data file, or carries its samples, needs no
    // dialog.
    if (!VLNrrdImport::needsDataFile(*record)) {
        document_->setCatalogue({}, {});
        openSource(VLSourceRequest{toPath(header), std::nullopt, std::nullopt});
        return;
    }
    const QString dataFile = fileChooser_.chooseNrrdData(this, QString::fromStdString(record->encoding));
    if (cancelled(dataFile)) {
        emit statusMessage(tr("NRRD import refused: no data file was chosen"));
        return;
    }
    document_->setCatalogue({}, {});
    openSource(VLSourceRequest{toPath(header), toPath(dataFile), std::nullopt});
}

namespace {

// The name a NIfTI export gets: the chosen one, compressed when it names no
// NIfTI extension itself.
std::filesystem::path niftiTarget(const QString &chosen)
{
    std::filesystem::path path = toPath(chosen);
    if (!VLNiftiExport::isNiftiName(path))
        path += ".nii.gz";
    return path;
}

} // namespace

// The export reads the first slice's attributes and writes hundreds of
// megabytes, so it runs on a worker; the volume it holds is never written
// again, whatever the window opens meanwhile.
void ViewController2D::menuExportNiftiAction()
{
    if (renderer_->photointerpret() == 0) {
        emit statusMessage(tr("NIfTI export writes grey volumes only"));
        return;
    }
    const QString chosen = fileChooser_.chooseNiftiTarget ? fileChooser_.chooseNiftiTarget(this) : QString();
    if (chosen.isEmpty())
        return;
    const std::filesystem::path target = niftiTarget(chosen);
    std::optional<std::filesystem::path> firstFile;
    if (dicomDictionary_) {
        const VLSliceDictionary::Entries entries = dicomDictionary_->entries();
        if (const auto first = entries.find("1"); first != entries.end())
            firstFile = first->second.file;
    }
    const std::shared_ptr<const VLData> volume = document_->volume();
    const qint64 level = document_->window().wl;
    const qint64 width = document_->window().ww;
    const std::string modality = modality_;
    emit statusMessage(tr("Exporting %1…").arg(QString::fromStdU16String(target.filename().u16string())));
    QtConcurrent::run([volume, target, firstFile, level, width, modality] {
        VLNiftiSidecar sidecar = firstFile ? VLNiftiSidecar::fromDicom(*firstFile) : VLNiftiSidecar{};
        if (!sidecar.modality && !modality.empty())
            sidecar.modality = modality;
        VLNiftiExport::setWindow(sidecar, *volume, level, width);
        const VLResult<VLNiftiWriter::Written> written = VLNiftiExport::write(*volume, sidecar, target);
        return written.ok() ? std::string() : written.failure().reason;
    }).then(this, [this, target](const std::string &problem) {
        emit statusMessage(problem.empty()
                               ? tr("Exported %1").arg(QString::fromStdU16String(target.u16string()))
                               : QString::fromStdString(problem));
    });
}

VLValueMap ViewController2D::valueMap() const
{
    const std::shared_ptr<const VLData> volume = document_->volume();
    return volume ? volume->valueMap() : VLValueMap{};
}

void ViewController2D::nrrdImported(const NRRDfmt &record)
{
    dicomDictionary_.reset();
    // The window labels read in the new volume's units.
    observeValueForKeyPath("wl");
    observeValueForKeyPath("ww");
    const quint64 depth = record.depth;
    showSliderFor(depth);
    observeValueForKeyPath("selectedZ");
    emit statusMessage(tr("Imported a NRRD volume of %1 slices").arg(depth));
    emit volumeChanged();
}

void ViewController2D::volumeOpened(const VLOpenedVolume &opened)
{
    dicomDictionary_.reset();
    // The window labels read in the new volume's units.
    observeValueForKeyPath("wl");
    observeValueForKeyPath("ww");
    // No patient details come with such a volume: the previous series' must not stay.
    ui_->patientNameLabel->setText(labelText("Patient Name:", std::nullopt));
    ui_->patientIDLabel->setText(labelText("ID:", std::nullopt));
    ui_->patientAgeLabel->setText(labelText("Age:", std::nullopt));
    ui_->patientSexLabel->setText(labelText("Sex:", std::nullopt));
    ui_->modalityLabel->setText(QString());
    ui_->xfer2Label->setText(QString());
    ui_->imageSizeLabel->setText(QStringLiteral("%1x%2").arg(opened.volume->width()).arg(opened.volume->height()));
    showSliderFor(opened.volume->depth());
    observeValueForKeyPath("selectedZ");
    emit statusMessage(tr("Opened a volume of %1 slices").arg(opened.volume->depth()));
    emit volumeChanged();
}

void ViewController2D::menuShow3DViewerAction()
{
    if (showsNothing_) {
        emit statusMessage(tr("No volume is open"));
        return;
    }
    const std::shared_ptr<const VLData> volume = document_->opened().gridVolume();
    if (volume->depth() < 3) {
        emit statusMessage(tr("The 3D viewer needs a volume of at least 3 slices"));
        return;
    }
    if (renderer_->photointerpret() == 0) {
        vlLog("3D viewer refused: RGB volumes are shown in 2D only");
        emit statusMessage(tr("The 3D viewer shows grey volumes only"));
        return;
    }
    std::unique_ptr<WindowController3D> *windowSlot = nullptr;
    QPointer<ViewController3D> *viewSlot = nullptr;
    if (!_wc3D || !_wc3D->isVisible()) {
        windowSlot = &_wc3D;
        viewSlot = &_vc3D;
    } else if (!_wc3D2 || !_wc3D2->isVisible()) {
        windowSlot = &_wc3D2;
        viewSlot = &_vc3D2;
    } else {
        return;
    }
    QWidget *made = VLStoryboard::storyboardWithName("Main").instantiateControllerWithIdentifier("WC3D");
    windowSlot->reset(qobject_cast<WindowController3D *>(made));
    WindowController3D *window = windowSlot->get();
    *viewSlot = window->vc();
    window->showVolume(volume, title_.text());
    window->vc()->setExportNameSource([this] { return exportName(); });
    connect(this, &ViewController2D::volumeShown, window, &WindowController3D::followVolume);
    placeBesideMainWindow(**windowSlot, windowSlot == &_wc3D ? 0 : 1);
    (*windowSlot)->show();
}

// A new 3D window goes to the right of the main window where the screen has
// room, else it cascades from it; either way it never hides the main window
// completely.
void ViewController2D::placeBesideMainWindow(QWidget &viewer, int slot) const
{
    const QWidget *main = window();
    const QPoint offset(40 * slot, 40 * slot);
    QPoint position = main->frameGeometry().topRight() + QPoint(16, 0) + offset;
    const QScreen *screen = main->screen();
    if (!screen || position.x() + viewer.width() > screen->availableGeometry().right())
        position = main->pos() + QPoint(48, 48) + offset;
    viewer.move(position);
}

VLActivePanePicture ViewController2D::activePanePicture() const
{
    VLActivePanePicture::Labels labels;
    labels.corners = {{{ui_->patientNameLabel, ui_->patientIDLabel, ui_->patientAgeLabel, ui_->patientSexLabel},
                       {ui_->modalityLabel, ui_->imageSizeLabel, ui_->xfer2Label, caption_},
                       {ui_->wlLabel, ui_->wwLabel},
                       {ui_->selectedZLabel}}};
    labels.edges = orientation_;
    return VLActivePanePicture(*viewLayout_, *view_, *renderer_, std::move(labels));
}

QSize ViewController2D::pictureShownSize() const { return activePanePicture().shownSize(); }

VLPictureSource::Content ViewController2D::pictureContent() const { return activePanePicture().content(); }

VLExportName ViewController2D::exportName() const
{
    VLExportName name;
    const VLOpenedVolume &opened = document_->opened();
    if (const std::shared_ptr<VLDicomFile> first = opened.dictionary ? opened.dictionary->objectForKey("1") : nullptr)
        name.patient = first->patientName();
    if (opened.stack)
        name.series = opened.stack->first().seriesNumber;
    name.slice = int64_t(renderer_->selectedZ()) + 1;
    name.opened = loadingName_;
    return name;
}

QLabel *ViewController2D::wwLabel() const { return ui_->wwLabel; }
QLabel *ViewController2D::wlLabel() const { return ui_->wlLabel; }
QSlider *ViewController2D::selectedZslider() const { return ui_->selectedZslider; }
QLabel *ViewController2D::selectedZLabel() const { return ui_->selectedZLabel; }
QLabel *ViewController2D::patientNameLabel() const { return ui_->patientNameLabel; }
QLabel *ViewController2D::patientIDLabel() const { return ui_->patientIDLabel; }
QLabel *ViewController2D::patientAgeLabel() const { return ui_->patientAgeLabel; }
QLabel *ViewController2D::patientSexLabel() const { return ui_->patientSexLabel; }
QLabel *ViewController2D::modalityLabel() const { return ui_->modalityLabel; }
QLabel *ViewController2D::imageSizeLabel() const { return ui_->imageSizeLabel; }
QLabel *ViewController2D::xfer2Label() const { return ui_->xfer2Label; }

// Another volume of the same stack: only the samples change. The single view
// keeps its slice, zoom and pan and its measurements; the multi-planar panes
// and the 3D windows take the new grid at the same slice.
void ViewController2D::documentShowsStackVolume()
{
    const VLOpenedVolume &opened = document_->opened();
    VLFrameState2D state = renderer_->state();
    state.vldata = opened.volume;
    state.data = opened.volume->data();
    state.photointerpret = opened.window.photointerpret;
    // The same window in the file's units, in this volume's stored samples.
    state.wl = document_->window().wl;
    state.ww = document_->window().ww;
    state.sliceOverride.reset();
    renderer_->setState(state);
    dicomDictionary_ = opened.dictionary;
    emit fileOnScreenChanged(fileOnScreen());
    // The value map may differ from one volume to the next.
    observeValueForKeyPath("wl");
    observeValueForKeyPath("ww");
    viewLayout_->showStackVolume();
    stackVolumes_->shown(opened);
    emit volumeShown(opened.gridVolume(), opened.window.photointerpret != 0, title_.text());
}
