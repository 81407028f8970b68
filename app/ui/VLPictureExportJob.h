#pragma once

// A picture of a 3D view exported without freezing the window: the picture
// is drawn a tile at a time (VLTiledPicture3D), one tile per pass of the
// event loop, under a progress dialog whose Cancel stops it. The file is
// written only once every tile is drawn, through a temporary file renamed
// into place, so it appears whole or not at all.

#include <QObject>
#include <QPointer>
#include <QProgressDialog>
#include <QSize>
#include <QString>

#include <memory>

class QWidget;
class VLRenderer3D;
class VLTiledPicture3D;

class VLPictureExportJob : public QObject {
    Q_OBJECT

public:
    explicit VLPictureExportJob(QWidget *parent);
    ~VLPictureExportJob() override;

    // Starts drawing a picture of look's view at size for path; false (and
    // finished is emitted with the reason) when it cannot be drawn or an
    // export runs already. The view may change meanwhile: the picture is
    // of the view as it is now.
    bool start(const VLRenderer3D &look, QSize size, const QString &path);
    bool isRunning() const { return picture_ != nullptr; }
    // Stops the export; nothing is written.
    void cancel();
    QProgressDialog *progressDialog() const { return dialog_; }

signals:
    // What the status bar says: the picture written, why not, or the cancel.
    void finished(const QString &message);

private:
    void step();
    void end(const QString &message);

    QWidget *parent_;
    std::unique_ptr<VLTiledPicture3D> picture_;
    QPointer<QProgressDialog> dialog_;
    QString path_;
    int next_ = 0;
};
