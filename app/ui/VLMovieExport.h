#pragma once

// File ▸ Export ▸ Movie… of the main window: an MP4 movie of the open volume,
// a cine through the 2D view's slices or through one orientation's planes,
// or a turn of the 3D view. Frames are drawn offscreen by renderers of the
// export's own (the windows keep drawing undisturbed) one per pass of the
// event loop, so the window stays responsive; a progress dialog counts them
// and its Cancel stops the export and removes the unfinished file.

#include "VLExportName.h"
#include "VLMovieFrames.h"
#include "VLMovieWriter.h"

#include <QObject>
#include <QPointer>
#include <QProgressDialog>
#include <QString>

#include <memory>
#include <optional>

class QWidget;
class VLData;
class VLRenderer2D;

class VLMovieExport : public QObject {
    Q_OBJECT

public:
    struct Request {
        std::shared_ptr<const VLData> volume;
        qint64 wl = 0;
        qint64 ww = 0;
        VLMovieFrames::Settings drawing; // size rounded up to even sides here
        int fps = 25;
        QString path;
    };

    explicit VLMovieExport(QWidget *parent);
    ~VLMovieExport() override;

    // Asks for the kind of movie (only the turn for a 3D window), its size,
    // rate and file, suggesting a name after what is shown and the kind
    // chosen; nothing when cancelled.
    static std::optional<Request> ask(QWidget *parent, QSize initialSize, bool turnOnly,
                                      const VLExportName &name = VLExportName());

    // Starts the export; false (and finished is emitted with the reason)
    // when nothing is open, an export runs already or the file cannot be
    // started.
    bool start(const Request &request);
    bool isRunning() const { return frames_ != nullptr; }
    // Stops the export and removes its unfinished file.
    void cancel();
    QProgressDialog *progressDialog() const { return dialog_; }

signals:
    void finished(const QString &message);

private:
    void step();
    void end(const QString &message);

    QWidget *parent_;
    std::unique_ptr<VLRenderer2D> source_;
    std::unique_ptr<VLMovieFrames> frames_;
    VLMovieWriter writer_;
    QPointer<QProgressDialog> dialog_;
    QString path_;
    int next_ = 0;
};
