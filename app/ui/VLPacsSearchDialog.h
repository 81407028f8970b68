#pragma once

// File ▸ Open from PACS…: choose an archive, fill in what is known (patient
// name with * and ? wildcards, patient ID, a study date range either end of
// which may stay empty, modality, accession number) and Search. Studies come
// back in a tree; expanding one asks for its series. Retrieve fetches the
// chosen study or series into the cache with a progress dialog and Cancel,
// and hands the folder to the window only when every expected instance
// arrived; an incomplete retrieve is reported with its counts and reason.
// Every network call runs off the GUI thread and can be cancelled.

#include "VLPacsCache.h"
#include "VLPacsClientFactory.h"
#include "VLPacsFetch.h"
#include "VLPacsNodeStore.h"

#include <QDialog>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QProgressDialog;
class QPushButton;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;

class VLPacsSearchDialog : public QDialog {
    Q_OBJECT

public:
    enum Column { patientColumn, idColumn, dateColumn, modalityColumn, descriptionColumn, instancesColumn };
    // Item data: the study (and series) UID, and whether an item is a series.
    static constexpr int studyRole = Qt::UserRole;
    static constexpr int seriesRole = Qt::UserRole + 1;

    VLPacsSearchDialog(std::shared_ptr<VLPacsNodeStore> store, VLPacsClientFactory factory, QWidget *parent = nullptr);
    ~VLPacsSearchDialog() override;

    void setSecretPrompt(VLPacsSecretPrompt prompt) { prompt_ = std::move(prompt); }
    // The cache retrieves go to (the standard one unless a test says otherwise).
    void setCacheMaker(std::function<VLPacsCache()> maker) { cacheMaker_ = std::move(maker); }
    void reloadNodes();

    // The study-level query the fields ask for, or why they do not make one.
    VLResult<VLPacsQuery> studyQuery() const;
    static VLPacsQuery seriesQuery(const std::string &studyUID);

    void showStudies(const std::vector<VLPacsMatch> &studies);
    void showSeries(const std::string &studyUID, const std::vector<VLPacsMatch> &series);

    QComboBox *nodeBox() const { return node_; }
    QLineEdit *patientNameEdit() const { return patientName_; }
    QLineEdit *patientIDEdit() const { return patientID_; }
    QLineEdit *dateFromEdit() const { return dateFrom_; }
    QLineEdit *dateToEdit() const { return dateTo_; }
    QLineEdit *modalityEdit() const { return modality_; }
    QLineEdit *accessionEdit() const { return accession_; }
    QTreeWidget *results() const { return results_; }
    QLabel *messageLabel() const { return message_; }
    QPushButton *searchButton() const { return search_; }
    QPushButton *cancelButton() const { return cancel_; }
    QPushButton *retrieveButton() const { return retrieve_; }
    // While a retrieve runs; nullptr otherwise.
    QProgressDialog *retrieveProgress() const { return progress_; }

public slots:
    void search();
    void cancelSearch();
    void retrieve();

signals:
    void searchFinished(bool ok);
    void seriesShown(const QString &studyUID);
    // A retrieve finished (retrievedFolder is emitted first when it is complete).
    void retrieveFinished(bool complete);
    // A complete study (seriesUID empty) or series is in this folder: the window opens it.
    void retrievedFolder(const QString &folder, const QString &seriesUID);

private:
    struct RetrieveState;

    QWidget *makeFields();
    QWidget *makeButtons();
    std::optional<VLPacsNode> chosenNode();
    void expandStudy(QTreeWidgetItem *item);
    QTreeWidgetItem *studyItem(const std::string &studyUID) const;
    void searched(const VLResult<std::vector<VLPacsMatch>> &found, bool cancelled);
    void showRetrieveProgress();
    void retrieved(const VLResult<VLFetchOutcome> &outcome, const VLRetrieveRequest &request);
    void say(const QString &message, bool problem);

    std::shared_ptr<VLPacsNodeStore> store_;
    VLPacsClientFactory factory_;
    VLPacsSecretPrompt prompt_;
    std::function<VLPacsCache()> cacheMaker_;
    std::shared_ptr<VLCancelFlag> searchCancel_;
    std::shared_ptr<RetrieveState> retrieving_;
    std::optional<VLPacsNode> searched_; // the node the results came from, with its secret

    QComboBox *node_ = nullptr;
    QLineEdit *patientName_ = nullptr;
    QLineEdit *patientID_ = nullptr;
    QLineEdit *dateFrom_ = nullptr;
    QLineEdit *dateTo_ = nullptr;
    QLineEdit *modality_ = nullptr;
    QLineEdit *accession_ = nullptr;
    QTreeWidget *results_ = nullptr;
    QLabel *message_ = nullptr;
    QPushButton *search_ = nullptr;
    QPushButton *cancel_ = nullptr;
    QPushButton *retrieve_ = nullptr;
    QProgressDialog *progress_ = nullptr;
    QTimer *progressTimer_ = nullptr;
};
