/*
 * Turns chosen paths into listings in the reading document's catalogue and takes studies out
 * again. Paths go from add to a worker, which scans them and words any failure; the result comes
 * back to this object's thread, where scanned hands the stacks to the document and signals the
 * outcome. The first path chosen is the key under which a listing is added and dropped. Closing
 * works out which study is on view before it removes anything, since that decides whether another
 * one has to be shown.
 */
#include "VLStudyList.h"

#include "VLNiftiReader.h"
#include "VLNrrdImport.h"
#include "VLSeriesBrowser.h"
#include "VLSeriesScan.h"
#include "VLVolumeSource.h"

#include <QTreeWidgetItem>
#include <QtConcurrent/QtConcurrent>

#include <set>
#include <system_error>
#include <utility>

namespace {

// Paths cross between Qt and the standard library as UTF-16, here and through toStdU16String on
// the way back, so names outside ASCII come through whole.
QString pathText(const std::filesystem::path &path) { return QString::fromStdU16String(path.u16string()); }

QString nameOf(const std::filesystem::path &path)
{
    // A path ending in a separator has no file name: /data/study/ takes "study" from its parent.
    // For a root both are empty, and the whole path serves as the name.
    const std::filesystem::path name = path.filename().empty() ? path.parent_path().filename() : path.filename();
    return pathText(name.empty() ? path : name);
}

// What the worker hands back. failure is empty exactly when stacks holds at least one stack, so
// add tests failure before it reads stacks.
struct Scan {
    std::optional<std::vector<VLStack>> stacks;
    QString failure;
};

} // namespace

VLStudyList::VLStudyList(std::shared_ptr<VLReadingDocument> document, QObject *parent)
    : QObject(parent), document_(std::move(document))
{
}

// A reader adding a path wants its reason when nothing comes of it; a scan
// of headers is enough to list a study, so no pixels are read here. Paths
// chosen together (a drop, a recent entry) are one study, as a plain open of
// them is, listed under the first of them.
void VLStudyList::add(const QStringList &paths)
{
    // The first path becomes the key further on, so an empty list must stop here, before pending_
    // counts it.
    if (paths.isEmpty())
        return;
    std::vector<std::filesystem::path> chosen;
    for (const QString &path : paths)
        chosen.emplace_back(path.toStdU16String());
    ++pending_;
    // The worker has its own copy of the paths and touches no member; whyNotListed is static and
    // runs there too, as it looks at the disk. Passing this to then brings the continuation to
    // this object's thread, so pending_ needs no lock.
    QtConcurrent::run([chosen] {
        Scan scan;
        if (chosen.size() == 1)
            scan.stacks = VLVolumeSource::catalogue(VLSourceRequest{chosen.front(), std::nullopt, std::nullopt});
        else
            scan.stacks = VLSeriesScan::scanAll(chosen);
        scan.failure = whyNotListed(chosen, scan.stacks);
        return scan;
    }).then(this, [this, paths](const Scan &scan) {
        --pending_;
        if (scan.failure.isEmpty()) {
            scanned(paths, *scan.stacks);
            return;
        }
        // A listing the path had is stale now: its files are what changed.
        const std::filesystem::path key(paths.front().toStdU16String());
        const bool wasListed = document_->sourceFor(key) != nullptr;
        if (wasListed)
            document_->addSource(key, {});
        emit statusMessage(wasListed ? tr("%1; it is no longer listed").arg(scan.failure) : scan.failure);
        emit addFinished(paths.front(), false);
    });
}

// An empty text means the paths can be listed. A missing path is told before its kind is looked
// at.
QString VLStudyList::whyNotListed(const std::vector<std::filesystem::path> &chosen,
                                  const std::optional<std::vector<VLStack>> &stacks)
{
    if (stacks && !stacks->empty())
        return {};
    if (chosen.size() > 1)
        return tr("Cannot add the %1 paths chosen to the browser: no DICOM images found in them").arg(chosen.size());
    const std::filesystem::path &path = chosen.front();
    // With an error code, exists does not throw: a path that cannot be examined gives false and is
    // told as gone.
    std::error_code error;
    if (!std::filesystem::exists(path, error))
        return tr("Cannot add %1 to the browser: it is not there any more").arg(pathText(path));
    if (VLNrrdImport::isHeaderFile(path) || VLNiftiReader::isNiftiFile(path))
        return tr("Cannot add %1 to the browser: it holds one volume, not a study; open it with File ▸ Open…")
            .arg(nameOf(path));
    return tr("Cannot add %1 to the browser: no DICOM images found in it").arg(pathText(path));
}

void VLStudyList::scanned(const QStringList &paths, const std::vector<VLStack> &stacks)
{
    size_t studies = 0;
    // Stacks of one study share its UID and only the first insert of a UID counts: A, A, B make 2
    // studies.
    std::set<std::string> seen;
    for (const VLStack &stack : stacks)
        studies += seen.insert(stack.studyUID).second ? 1 : 0;
    const std::filesystem::path key(paths.front().toStdU16String());
    // The document gets the listing before the signals go out, so a receiver already finds it
    // there.
    document_->addSource(key, stacks);
    const QString count = studies == 1 ? tr("1 study") : tr("%1 studies").arg(studies);
    emit statusMessage(tr("Added %1 to the browser: %2").arg(nameOf(key), count));
    emit pathsAdded(paths);
    emit addFinished(paths.front(), true);
}

std::optional<std::pair<std::filesystem::path, std::string>> VLStudyList::studyOnView() const
{
    const std::shared_ptr<const VLStack> &shown = document_->opened().stack;
    if (!shown)
        return std::nullopt;
    // Series UID and index must both match, as stacks of the same series differ only by index
    // here. The first source holding the pair wins.
    for (const VLCatalogueSource &source : document_->sources())
        for (const VLStack &stack : source.stacks)
            if (stack.seriesUID == shown->seriesUID && stack.index == shown->index)
                return std::make_pair(source.path, stack.studyUID);
    return std::nullopt;
}

void VLStudyList::closeStudy()
{
    // Looked up before removeStudy, as the study can no longer be found in the catalogue
    // afterwards. A selected study that is not on view closes without changing the view.
    const std::optional<std::pair<std::filesystem::path, std::string>> onView = studyOnView();
    std::optional<std::pair<std::filesystem::path, std::string>> chosen = onView;
    QString name;
    if (const QTreeWidgetItem *selected = browser_ ? browser_->selectedStudy() : nullptr) {
        chosen = std::make_pair(std::filesystem::path(VLSeriesBrowser::pathOf(selected).toStdU16String()),
                                selected->data(VLSeriesBrowser::SeriesColumn, VLSeriesBrowser::StudyUIDRole)
                                    .toString()
                                    .toStdString());
        name = selected->text(VLSeriesBrowser::SeriesColumn);
    }
    if (!chosen) {
        emit statusMessage(tr("No study to close: select one in the series browser"));
        return;
    }
    if (name.isEmpty())
        name = nameOf(chosen->first);
    if (!document_->removeStudy(chosen->first, chosen->second)) {
        emit statusMessage(tr("No study to close: select one in the series browser"));
        return;
    }
    if (chosen == onView)
        showNextStudy(name);
    else
        emit statusMessage(tr("Closed %1").arg(name));
}

// The view never goes blank without a word: the first study still listed
// comes on view, else the sample volume, and the status bar says which (after
// the view's own message about what it now shows).
void VLStudyList::showNextStudy(const QString &closed)
{
    for (const VLCatalogueSource &source : document_->sources()) {
        const std::optional<size_t> preferred = VLSeriesScan::preferredStack(source.stacks);
        if (!preferred)
            continue;
        const VLStack &stack = source.stacks[*preferred];
        // The loop ends after these signals, so the sources are not read again once a receiver may
        // have changed them.
        emit openRequested(pathText(source.path), QString::fromStdString(stack.seriesUID), int(stack.index));
        emit statusMessage(tr("Closed %1; showing the next study listed").arg(closed));
        return;
    }
    emit sampleRequested();
    emit statusMessage(tr("Closed %1; no other study is open, so the sample volume is shown").arg(closed));
}
