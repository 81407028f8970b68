#pragma once

// The studies open beside each other: adding a path lists its studies next to
// those listed (the view stays on what it shows), and closing one takes it
// out of the document's catalogue. Only headers are kept for a listed study;
// its volumes are read from its files when a view asks for them.
//
// Paths are scanned on a worker. A path that cannot be listed (its files gone,
// no images in it) is said in the status bar, and a listing it had is
// dropped; the other studies stay.

#include "VLReadingDocument.h"

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

class VLSeriesBrowser;

class VLStudyList : public QObject {
    Q_OBJECT

public:
    explicit VLStudyList(std::shared_ptr<VLReadingDocument> document, QObject *parent = nullptr);

    // Where the selected study is read; may be null.
    void setSeriesBrowser(VLSeriesBrowser *browser) { browser_ = browser; }

    // Scans paths (several chosen together are one study, as an open of them
    // is) and lists what they hold beside the studies listed, under the first.
    void add(const QStringList &paths);
    // The study selected in the browser, else the one on view. Closing the
    // one on view asks for the first study still listed to be shown, or for
    // the sample volume when none is.
    void closeStudy();
    // Paths added and not yet listed.
    int pending() const { return pending_; }

signals:
    void statusMessage(const QString &message);
    // Paths whose studies are now listed (Open Recent keeps them).
    void pathsAdded(const QStringList &paths);
    // A listing is complete, or a path could not be listed.
    void addFinished(const QString &path, bool listed);
    void openRequested(const QString &path, const QString &seriesUID, int stack);
    void sampleRequested();

private:
    void scanned(const QStringList &paths, const std::vector<VLStack> &stacks);
    static QString whyNotListed(const std::vector<std::filesystem::path> &chosen,
                                const std::optional<std::vector<VLStack>> &stacks);
    // The path and study UID of the study on view, when it is listed.
    std::optional<std::pair<std::filesystem::path, std::string>> studyOnView() const;
    void showNextStudy(const QString &closed);

    std::shared_ptr<VLReadingDocument> document_;
    QPointer<VLSeriesBrowser> browser_;
    int pending_ = 0;
};
