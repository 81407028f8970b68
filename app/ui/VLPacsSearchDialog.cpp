/*
 * Builds the PACS search window and runs its three kinds of network work: a study search, a series
 * search when a study is expanded, and a retrieve into the cache. Each is started on the GUI
 * thread, runs in QtConcurrent on copies or shared pointers, and comes back through a
 * QFutureWatcher whose handler updates the widgets. A search records its node and cancel flag, and
 * the series searches and retrieves that follow use that recorded node, so they go to the archive
 * the rows came from. During a retrieve the worker writes counts to shared atomics and a GUI timer
 * reads them.
 */
#include "VLPacsSearchDialog.h"

#include <QComboBox>
#include <QDate>
#include <QFormLayout>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QtConcurrent>

#include <atomic>

namespace {

// Follows studyRole and seriesRole, which are UserRole and UserRole + 1; sharing a number with
// either would overwrite a UID.
constexpr int askedRole = Qt::UserRole + 2; // a study whose series were asked for
// How often the GUI thread reads the worker's counters; the worker itself never touches a widget.
constexpr int progressMs = 100;

// Both helpers cross between Qt's strings and the std::string used by the client and store types.
QString text(const std::string &value) { return QString::fromStdString(value); }
std::string trimmed(const QLineEdit *edit) { return edit->text().trimmed().toStdString(); }

// "2024-03-01" or "20240301" as DICOM's YYYYMMDD; empty stays empty.
VLResult<std::string> dicomDate(const QLineEdit *edit, const char *which)
{
    // Tries the ISO form first, then the compact one. Both end as YYYYMMDD, which lets
    // studyQuery() compare two dates as plain strings.
    const QString typed = edit->text().trimmed();
    if (typed.isEmpty())
        return std::string();
    QDate date = QDate::fromString(typed, Qt::ISODate);
    if (!date.isValid())
        date = QDate::fromString(typed, QStringLiteral("yyyyMMdd"));
    // A day that does not exist, such as 2024-02-30, fails both parses and lands here too; the
    // message says which of the two fields is wrong.
    if (!date.isValid())
        return VLFailure{std::string("The ") + which + " date \"" + typed.toStdString() +
                         "\" is not a date (YYYY-MM-DD)"};
    return date.toString(QStringLiteral("yyyyMMdd")).toStdString();
}

// The reverse of dicomDate() for the tree: "20240301" becomes "2024-03-01".
QString shownDate(const std::string &date)
{
    // An archive may send something that is not a plain date; it is then shown as received rather
    // than dropped.
    const QDate parsed = QDate::fromString(text(date), QStringLiteral("yyyyMMdd"));
    return parsed.isValid() ? parsed.toString(Qt::ISODate) : text(date);
}

// Person names keep their components apart with "^"; the tree shows spaces.
QString shownName(const std::string &name) { return text(name).replace(QLatin1Char('^'), QLatin1Char(' ')).trimmed(); }

// An expected count of zero means no total to show: 5 and 20 give "5 of 20", 5 and 0 give just
// "5".
QString countText(size_t received, size_t expected)
{
    return expected > 0 ? QObject::tr("%1 of %2").arg(received).arg(expected) : QString::number(received);
}

// Default for prompt_. It blocks in a modal dialog, so it has to run on the GUI thread;
// chosenNode() calls it before any worker is started.
std::optional<std::string> askSecret(QWidget *parent, const VLPacsNode &node, const std::string &why)
{
    bool ok = false;
    const QString secret = QInputDialog::getText(
        parent, QObject::tr("Password for %1").arg(text(node.name)),
        QObject::tr("%1.\nPassword or token for %2:").arg(text(why), text(node.name)), QLineEdit::Password, {}, &ok);
    // The flag tells a dismissed dialog from an accepted empty entry: the first gives no value,
    // the second an empty string.
    if (!ok)
        return std::nullopt;
    return secret.toStdString();
}

} // namespace

// What the GUI and one retrieve's worker share. Both hold it by shared pointer, so the worker can
// go on writing after the dialog has let go, and the members are atomic because two threads use
// them without a lock.
struct VLPacsSearchDialog::RetrieveState {
    std::atomic<size_t> received{0};
    std::atomic<size_t> expected{0};
    VLCancelFlag cancel{false};
};

// Sets working defaults for the secret prompt and the cache, which setSecretPrompt() and
// setCacheMaker() can replace, then builds the widgets and fills the archive list.
VLPacsSearchDialog::VLPacsSearchDialog(std::shared_ptr<VLPacsNodeStore> store, VLPacsClientFactory factory,
                                       QWidget *parent)
    : QDialog(parent), store_(std::move(store)), factory_(std::move(factory)),
      prompt_([this](const VLPacsNode &node, const std::string &why) { return askSecret(this, node, why); }),
      cacheMaker_(&VLPacsCache::standard)
{
    setWindowTitle(tr("Open from PACS"));
    results_ = new QTreeWidget(this);
    results_->setHeaderLabels({tr("Patient"), tr("ID"), tr("Date"), tr("Modality"), tr("Description"),
                               tr("Instances")});
    results_->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    message_ = new QLabel(this);
    message_->setWordWrap(true);
    message_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(makeFields());
    layout->addWidget(results_, 1);
    layout->addWidget(message_);
    layout->addWidget(makeButtons());
    connect(results_, &QTreeWidget::itemExpanded, this, &VLPacsSearchDialog::expandStudy);
    // Only set up here: retrieve() starts the timer and retrieved() stops it, so it ticks only
    // during a retrieve.
    progressTimer_ = new QTimer(this);
    progressTimer_->setInterval(progressMs);
    connect(progressTimer_, &QTimer::timeout, this, &VLPacsSearchDialog::showRetrieveProgress);
    // Has to come after makeFields(), which creates the node_ box this fills.
    reloadNodes();
    resize(900, 600);
}

// Work still running finds its cancel flag set and ends on its own; it holds
// shared references to all it uses.
VLPacsSearchDialog::~VLPacsSearchDialog()
{
    // The flag is null until the first search. Series searches share it, so setting it asks them
    // to stop as well.
    if (searchCancel_)
        searchCancel_->store(true);
    if (retrieving_)
        retrieving_->cancel.store(true);
}

QWidget *VLPacsSearchDialog::makeFields()
{
    auto *fields = new QWidget(this);
    node_ = new QComboBox(fields);
    patientName_ = new QLineEdit(fields);
    patientName_->setPlaceholderText(tr("DOE^J* (* and ? match anything)"));
    patientID_ = new QLineEdit(fields);
    dateFrom_ = new QLineEdit(fields);
    dateFrom_->setPlaceholderText(QStringLiteral("YYYY-MM-DD"));
    dateTo_ = new QLineEdit(fields);
    dateTo_->setPlaceholderText(QStringLiteral("YYYY-MM-DD"));
    modality_ = new QLineEdit(fields);
    modality_->setPlaceholderText(QStringLiteral("CT, MR, ..."));
    accession_ = new QLineEdit(fields);
    auto *dates = new QHBoxLayout;
    dates->addWidget(dateFrom_);
    dates->addWidget(new QLabel(tr("to"), fields));
    dates->addWidget(dateTo_);
    auto *form = new QFormLayout(fields);
    form->addRow(tr("Archive:"), node_);
    form->addRow(tr("Patient name:"), patientName_);
    form->addRow(tr("Patient ID:"), patientID_);
    form->addRow(tr("Study date:"), dates);
    form->addRow(tr("Modality:"), modality_);
    form->addRow(tr("Accession number:"), accession_);
    return fields;
}

QWidget *VLPacsSearchDialog::makeButtons()
{
    auto *row = new QWidget(this);
    search_ = new QPushButton(tr("Search"), row);
    // Makes Enter in a field start the search.
    search_->setDefault(true);
    cancel_ = new QPushButton(tr("Cancel"), row);
    // Enabled only while a study search runs: search() turns it on and searched() turns it off.
    cancel_->setEnabled(false);
    retrieve_ = new QPushButton(tr("Retrieve"), row);
    auto *close = new QPushButton(tr("Close"), row);
    auto *layout = new QHBoxLayout(row);
    layout->addWidget(search_);
    layout->addWidget(cancel_);
    layout->addStretch();
    layout->addWidget(retrieve_);
    layout->addWidget(close);
    connect(search_, &QPushButton::clicked, this, &VLPacsSearchDialog::search);
    connect(cancel_, &QPushButton::clicked, this, &VLPacsSearchDialog::cancelSearch);
    connect(retrieve_, &QPushButton::clicked, this, &VLPacsSearchDialog::retrieve);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    return row;
}

void VLPacsSearchDialog::reloadNodes()
{
    // The choice is remembered by name because clear() loses it and positions may shift. If that
    // name is gone, the box stays on the first archive it was given.
    const QString current = node_->currentText();
    node_->clear();
    for (const VLPacsNode &node : store_->nodes())
        node_->addItem(text(node.name));
    if (const int at = node_->findText(current); at >= 0)
        node_->setCurrentIndex(at);
}

// Wildcards and the name's "^" pass through as typed: the archive matches them.
VLResult<VLPacsQuery> VLPacsSearchDialog::studyQuery() const
{
    // Both dates are checked before anything is built, so the first bad one is the one reported.
    VLResult<std::string> from = dicomDate(dateFrom_, "from");
    if (!from.ok())
        return from.failure();
    VLResult<std::string> to = dicomDate(dateTo_, "to");
    if (!to.ok())
        return to.failure();
    // String order is date order for YYYYMMDD: "20240301" is greater than "20240215". Equal dates
    // pass and ask for a single day.
    if (!from.value().empty() && !to.value().empty() && from.value() > to.value())
        return VLFailure{"The study date range ends before it starts"};
    // A DICOM date range with either end open: "20240301-20240315", "20240301-" or "-20240315".
    // With both fields empty the key stays empty instead of becoming a lone "-".
    const std::string range = from.value().empty() && to.value().empty() ? "" : from.value() + "-" + to.value();
    VLPacsQuery query;
    query.level = VLPacsQuery::Level::Study;
    // An empty key does not restrict the search; it asks the archive to return that attribute.
    // showStudies() reads these same names, so a key removed here leaves its column blank, and
    // without StudyInstanceUID the rows would be skipped.
    query.keys = {{"StudyInstanceUID", ""},
                  {"PatientName", trimmed(patientName_)},
                  {"PatientID", trimmed(patientID_)},
                  {"StudyDate", range},
                  {"ModalitiesInStudy", modality_->text().trimmed().toUpper().toStdString()},
                  {"AccessionNumber", trimmed(accession_)},
                  {"StudyDescription", ""},
                  {"NumberOfStudyRelatedInstances", ""}};
    return query;
}

// All keys are empty, since the study UID alone narrows the search; they name the attributes
// showSeries() reads back.
VLPacsQuery VLPacsSearchDialog::seriesQuery(const std::string &studyUID)
{
    VLPacsQuery query;
    query.level = VLPacsQuery::Level::Series;
    query.studyUID = studyUID;
    query.keys = {{"SeriesInstanceUID", ""},
                  {"SeriesNumber", ""},
                  {"Modality", ""},
                  {"SeriesDescription", ""},
                  {"NumberOfSeriesRelatedInstances", ""}};
    return query;
}

// The chosen node with its secret: from the secret store, else asked for.
std::optional<VLPacsNode> VLPacsSearchDialog::chosenNode()
{
    // Looked up afresh by the name in the box, so an empty list, or a node removed since the last
    // reloadNodes(), ends in the message below.
    std::optional<VLPacsNode> node = store_->node(node_->currentText().toStdString());
    if (!node) {
        say(tr("Choose an archive (File ▸ PACS Nodes… sets them up)."), true);
        return std::nullopt;
    }
    // Nodes that need no secret return here, without a store lookup or a prompt.
    if (!VLPacsNodeStore::needsSecret(*node))
        return node;
    VLResult<std::string> secret = store_->secret(node->name);
    if (secret.ok()) {
        node->secret = secret.value();
        return node;
    }
    // The store's reason for having no secret becomes the explanation in the prompt. A typed
    // secret goes only into this copy of the node; it is not written back to the store here.
    std::optional<std::string> typed = prompt_(*node, secret.failure().reason);
    if (!typed) {
        say(tr("No password or token for \"%1\".").arg(text(node->name)), true);
        return std::nullopt;
    }
    node->secret = *typed;
    return node;
}

void VLPacsSearchDialog::search()
{
    // The fields are checked before the node is chosen, so nobody is asked for a password only to
    // learn that a date is wrong.
    VLResult<VLPacsQuery> query = studyQuery();
    if (!query.ok()) {
        say(text(query.failure().reason), true);
        return;
    }
    std::optional<VLPacsNode> node = chosenNode();
    if (!node)
        return;
    // Kept for expandStudy() and retrieve(), so choosing another archive in the box after a search
    // does not redirect them. The old rows belong to the previous node and are cleared below for
    // the same reason.
    searched_ = std::move(node);
    // Asks an earlier search, and series searches started from its rows, to stop.
    if (searchCancel_)
        searchCancel_->store(true);
    // A new object each time rather than the old one reset: that would un-cancel earlier work. Its
    // address also identifies this search in the handler below.
    searchCancel_ = std::make_shared<VLCancelFlag>(false);
    results_->clear();
    search_->setEnabled(false);
    cancel_->setEnabled(true);
    say(tr("Searching…"), false);
    auto *watcher = new QFutureWatcher<VLResult<std::vector<VLPacsMatch>>>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, cancel = searchCancel_] {
        // A search replaced by a newer one has nothing more to say.
        if (cancel == searchCancel_)
            searched(watcher->result(), cancel->load());
        watcher->deleteLater();
    });
    // Captures no pointer to the dialog, so the task may outlive it. The client is created, used
    // and destroyed on the worker thread.
    watcher->setFuture(QtConcurrent::run(
        [factory = factory_, node = *searched_, query = query.value(),
         cancel = searchCancel_]() -> VLResult<std::vector<VLPacsMatch>> {
            std::unique_ptr<VLPacsClient> client = factory(node);
            // A factory that makes no client ends as an ordinary failure, which searched() shows
            // like any other.
            if (!client)
                return VLFailure{"no client for this kind of node"};
            return client->find(query, *cancel);
        }));
}

void VLPacsSearchDialog::cancelSearch()
{
    // Only raises the flag. The buttons change back when find() returns and searched() runs.
    if (searchCancel_)
        searchCancel_->store(true);
}

// Cancellation is tested first, so an error caused by stopping is not shown as a failure, and
// matches that arrived anyway are dropped. The signal goes out last, when the message and tree are
// already up to date.
void VLPacsSearchDialog::searched(const VLResult<std::vector<VLPacsMatch>> &found, bool cancelled)
{
    search_->setEnabled(true);
    cancel_->setEnabled(false);
    if (cancelled)
        say(tr("The search was cancelled."), true);
    else if (!found.ok())
        say(tr("The search failed: %1").arg(text(found.failure().reason)), true);
    else
        showStudies(found.value());
    emit searchFinished(!cancelled && found.ok());
}

void VLPacsSearchDialog::showStudies(const std::vector<VLPacsMatch> &studies)
{
    results_->clear();
    for (const VLPacsMatch &study : studies) {
        // A study without a UID could be neither expanded nor retrieved, so it gets no row.
        const std::string uid = study.field("StudyInstanceUID");
        if (uid.empty())
            continue;
        auto *item = new QTreeWidgetItem(results_);
        item->setText(patientColumn, shownName(study.field("PatientName")));
        item->setText(idColumn, text(study.field("PatientID")));
        item->setText(dateColumn, shownDate(study.field("StudyDate")));
        // DICOM separates multiple values with a backslash: "CT\PT" is shown as "CT, PT".
        item->setText(modalityColumn, text(study.field("ModalitiesInStudy")).replace(QLatin1Char('\\'), QLatin1String(", ")));
        item->setText(descriptionColumn, text(study.field("StudyDescription")));
        item->setText(instancesColumn, text(study.field("NumberOfStudyRelatedInstances")));
        item->setData(0, studyRole, text(uid));
        // The series are not loaded yet, and a childless item would normally have no arrow;
        // without it the user could not expand the row and trigger expandStudy().
        item->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
    }
    // Counts rows rather than matches, so skipped studies are not included.
    const int found = results_->topLevelItemCount();
    say(found == 1 ? tr("1 study found.") : tr("%1 studies found.").arg(found), false);
}

QTreeWidgetItem *VLPacsSearchDialog::studyItem(const std::string &studyUID) const
{
    for (int i = 0; i < results_->topLevelItemCount(); ++i)
        if (results_->topLevelItem(i)->data(0, studyRole).toString().toStdString() == studyUID)
            return results_->topLevelItem(i);
    return nullptr;
}

void VLPacsSearchDialog::expandStudy(QTreeWidgetItem *item)
{
    // Leaves out series rows, studies already asked for, and rows shown without a search, which
    // have no node to ask. When searched_ is set searchCancel_ is too, as search() assigns both;
    // the worker below relies on that.
    if (item->parent() != nullptr || item->data(0, askedRole).toBool() || !searched_)
        return;
    // Marked before the search starts, so collapsing and expanding again while it runs does not
    // send a second one.
    item->setData(0, askedRole, true);
    // The handler keeps the UID, not the item: a new search clears the tree and deletes the item
    // while this one may still be running.
    const std::string studyUID = item->data(0, studyRole).toString().toStdString();
    auto *watcher = new QFutureWatcher<VLResult<std::vector<VLPacsMatch>>>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, studyUID] {
        const VLResult<std::vector<VLPacsMatch>> &found = watcher->result();
        if (found.ok())
            showSeries(studyUID, found.value());
        else
            say(tr("The series search failed: %1").arg(text(found.failure().reason)), true);
        watcher->deleteLater();
    });
    watcher->setFuture(QtConcurrent::run(
        [factory = factory_, node = *searched_, query = seriesQuery(studyUID),
         cancel = searchCancel_]() -> VLResult<std::vector<VLPacsMatch>> {
            std::unique_ptr<VLPacsClient> client = factory(node);
            if (!client)
                return VLFailure{"no client for this kind of node"};
            return client->find(query, *cancel);
        }));
}

void VLPacsSearchDialog::showSeries(const std::string &studyUID, const std::vector<VLPacsMatch> &series)
{
    QTreeWidgetItem *study = studyItem(studyUID);
    // The results were replaced in the meantime, so the late answer is dropped without a signal.
    if (study == nullptr)
        return;
    // Removes and frees earlier children, so a repeated call replaces the series instead of
    // listing them twice.
    qDeleteAll(study->takeChildren());
    for (const VLPacsMatch &one : series) {
        const std::string uid = one.field("SeriesInstanceUID");
        if (uid.empty())
            continue;
        auto *item = new QTreeWidgetItem(study);
        const std::string number = one.field("SeriesNumber");
        // Series rows have no patient of their own to show, so the first column carries the
        // number, such as "Series 3".
        item->setText(patientColumn, number.empty() ? tr("Series") : tr("Series %1").arg(text(number)));
        item->setText(modalityColumn, text(one.field("Modality")));
        item->setText(descriptionColumn, text(one.field("SeriesDescription")));
        item->setText(instancesColumn, text(one.field("NumberOfSeriesRelatedInstances")));
        // The row carries both UIDs, so retrieve() can read them from the chosen item without
        // going to its parent.
        item->setData(0, studyRole, text(studyUID));
        item->setData(0, seriesRole, text(uid));
    }
    // Also set here because this method can be called directly; expanding the study later then
    // asks for nothing. The next line removes the arrow if no series were added.
    study->setData(0, askedRole, true);
    study->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicatorWhenChildless);
    emit seriesShown(text(studyUID));
}

void VLPacsSearchDialog::retrieve()
{
    QTreeWidgetItem *item = results_->currentItem();
    if (item == nullptr || !searched_) {
        say(tr("Choose a study or a series to retrieve."), true);
        return;
    }
    // One retrieve at a time: the pointer is set from here until retrieved() resets it.
    if (retrieving_)
        return;
    VLRetrieveRequest request;
    request.studyUID = item->data(0, studyRole).toString().toStdString();
    // A study row has no series data and yields an empty string, so seriesUID stays unset and the
    // whole study is requested.
    if (const QString series = item->data(0, seriesRole).toString(); !series.isEmpty())
        request.seriesUID = series.toStdString();
    // A move destination is passed only for a DIMSE node with a nonzero port; otherwise moveTo
    // stays unset.
    if (searched_->kind == VLPacsNode::Kind::Dimse && searched_->movePort != 0)
        request.moveTo = std::make_pair(searched_->moveAE, searched_->movePort);
    retrieving_ = std::make_shared<RetrieveState>();
    // A range of 0 to 0 shows a busy bar until the worker reports a total.
    progress_ = new QProgressDialog(tr("Retrieving…"), tr("Cancel"), 0, 0, this);
    progress_->setWindowModality(Qt::WindowModal);
    // With the defaults the dialog would reset and hide itself on reaching the maximum, while the
    // fetch may still be finishing; retrieved() closes it instead.
    progress_->setAutoClose(false);
    progress_->setAutoReset(false);
    progress_->setMinimumDuration(0);
    // Captures this retrieve's own state, so a click does not depend on what retrieving_ holds at
    // that moment.
    connect(progress_, &QProgressDialog::canceled, this, [state = retrieving_] { state->cancel.store(true); });
    progress_->show();
    progressTimer_->start();
    retrieve_->setEnabled(false);

    auto *watcher = new QFutureWatcher<VLResult<VLFetchOutcome>>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, request] {
        retrieved(watcher->result(), request);
        watcher->deleteLater();
    });
    // Made on the GUI thread, where cacheMaker_ lives, and held by shared pointer so it lasts as
    // long as the worker needs it.
    auto cache = std::make_shared<VLPacsCache>(cacheMaker_());
    watcher->setFuture(QtConcurrent::run(
        [factory = factory_, node = *searched_, request, cache, state = retrieving_]() -> VLResult<VLFetchOutcome> {
            std::unique_ptr<VLPacsClient> client = factory(node);
            if (!client)
                return VLFailure{"no client for this kind of node"};
            // Stores two numbers and nothing else; showRetrieveProgress() picks them up on its
            // next tick.
            const VLRetrieveProgress progress = [state](size_t received, size_t expected) {
                state->received.store(received);
                state->expected.store(expected);
            };
            return VLPacsFetch::fetch(*client, *cache, request, progress, state->cancel);
        }));
}

void VLPacsSearchDialog::showRetrieveProgress()
{
    if (!retrieving_ || progress_ == nullptr)
        return;
    // cancel() called on the dialog (not through its button) emits nothing.
    if (progress_->wasCanceled())
        retrieving_->cancel.store(true);
    // Each counter is read once so the label and bar agree within a tick. They are stored
    // separately and may not match, so the bar's value is capped: 21 received of 20 expected shows
    // as 20.
    const size_t received = retrieving_->received.load();
    const size_t expected = retrieving_->expected.load();
    progress_->setMaximum(int(expected));
    progress_->setLabelText(tr("Received %1 instances").arg(countText(received, expected)));
    // A modal progress dialog handles events in setValue(): the retrieve may
    // end there and let go of the dialog, so nothing follows it.
    progress_->setValue(expected > 0 ? int(std::min(received, expected)) : 0);
}

void VLPacsSearchDialog::retrieved(const VLResult<VLFetchOutcome> &outcome, const VLRetrieveRequest &request)
{
    // Stopping the timer and clearing the state come first, so no further tick uses the closing
    // dialog, and a new retrieve is possible again.
    progressTimer_->stop();
    retrieving_.reset();
    // Not deleted here: this may run inside the dialog's own setValue().
    progress_->disconnect(this);
    progress_->hide();
    progress_->deleteLater();
    progress_ = nullptr;
    retrieve_->setEnabled(true);
    // This is a fetch that gave no outcome at all. One that ended with instances missing still has
    // an outcome and is sorted out by complete() below.
    if (!outcome.ok()) {
        say(tr("The retrieve failed: %1").arg(text(outcome.failure().reason)), true);
        emit retrieveFinished(false);
        return;
    }
    const VLRetrieveReport &report = outcome.value().report;
    const QString folder = QString::fromStdString(outcome.value().folder.string());
    if (!report.complete()) {
        // Reads, for example, "12 of 20 instances arrived, 8 failed, 0 with warnings".
        const QString counts = tr("%1 instances arrived, %2 failed, %3 with warnings")
                                   .arg(countText(report.files, report.expected))
                                   .arg(report.failed)
                                   .arg(report.warnings);
        // Counts and reason are later filled in by one two-argument arg() call, so a percent sign
        // in the archive's text is not taken for a placeholder.
        const QString why = report.problem.empty() ? QString() : tr(" (%1)").arg(text(report.problem));
        say((report.cancelled ? tr("The retrieve was cancelled: %1%2.") : tr("The retrieve is incomplete: %1%2."))
                    .arg(counts, why) +
                tr(" What arrived stays in the cache, marked incomplete; it was not opened."),
            true);
        emit retrieveFinished(false);
        return;
    }
    // Reached only for a complete retrieve. The maker is called again, so it has to return a cache
    // on the same storage each time for this to reach the study just fetched.
    cacheMaker_().touch(request.studyUID);
    // Warnings do not stop the folder from being opened, but the message is marked as a problem so
    // that they are noticed.
    if (outcome.value().fromCache)
        say(tr("Opened from the cache."), false);
    else if (report.warnings > 0)
        say(tr("Retrieved %1 instances, %2 with warnings%3.")
                .arg(report.files)
                .arg(report.warnings)
                .arg(report.problem.empty() ? QString() : tr(" (%1)").arg(text(report.problem))),
            true);
    else
        say(tr("Retrieved %1 instances.").arg(report.files), false);
    // The failing paths have returned by now, so retrieveFinished is emitted once per retrieve,
    // whichever way it ends.
    emit retrievedFolder(folder, text(request.seriesUID.value_or("")));
    emit retrieveFinished(true);
}

void VLPacsSearchDialog::say(const QString &message, bool problem)
{
    message_->setText(message);
    // Lets other code tell a problem from a plain message without looking at the colour.
    message_->setProperty("problem", problem);
    // A red that keeps 4.5:1 on the platform's window, light or dark.
    const bool dark = palette().color(QPalette::Window).lightness() < 128;
    // The palette is looked at for each message, so a switch between light and dark shows from the
    // next one on. An empty style sheet gives a plain message the normal text colour back.
    message_->setStyleSheet(problem ? (dark ? QStringLiteral("color: #ff8080;") : QStringLiteral("color: #c03030;"))
                                    : QString());
}
