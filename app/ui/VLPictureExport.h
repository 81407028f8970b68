#pragma once

// File ▸ Export ▸ Picture… of the main window and File ▸ Export Picture… of
// a 3D window: a PNG of what the active pane or the 3D view shows, at the
// view's own size or at a chosen one. The picture is rendered offscreen at
// that size (VLPictureRenderer) from a copy of the view's state, then written
// whole or not at all; the returned text is what the status bar says.

#include <QImage>
#include <QSize>
#include <QString>

#include <optional>

class QAction;
class QMainWindow;
class QMenu;
class QWidget;
class VLPictureSource;

class VLPictureExport {
public:
    struct Request {
        QString path;
        std::optional<QSize> size; // the view's own size without
    };

    // Asks for the size (the view's, or width and height from 16 to 8192)
    // and the file, suggesting the name given; nothing when cancelled. A
    // size refused for its memory is said so and asked again.
    static std::optional<Request> ask(QWidget *parent, QSize shown, const QString &suggestedName = QString());
    // The name suggested for a picture of what viewer shows now.
    static QString suggestedName(const VLPictureSource &viewer);

    // What "as the window" means: the drawable pixels of the active pane
    // (the single view, the active multi-planar pane or the 3D pane), or of
    // the 3D window's view.
    static QSize shownSize(const VLPictureSource &viewer);

    // The picture of the main window's active pane or of a 3D window's view;
    // a null image with the reason in error when it cannot be made.
    static QImage picture(const VLPictureSource &viewer, std::optional<QSize> size, QString *error);

    // Renders and writes the picture; the message for the status bar.
    static QString exportPicture(const VLPictureSource &viewer, const Request &request);

    // The command in a window's menu (Ctrl+E, within that window): asks, then
    // exports what viewer shows and says how it went in the window's status
    // bar for messageMs milliseconds (0: until the next message). A 3D view
    // is drawn in tiles with progress and Cancel (VLPictureExportJob, a child
    // of the window named after the command + "Job"). viewer must live as
    // long as the window.
    static QAction *addCommand(QMenu *menu, const QString &text, const QString &objectName, QMainWindow *window,
                               const VLPictureSource &viewer, int messageMs);

    // Writes the PNG through a temporary file renamed into place, so a
    // failure leaves no file behind (nor a changed one); false with the
    // reason in error.
    static bool save(const QImage &image, const QString &path, QString *error);

private:
    static QString finish(const QImage &image, const QString &path, const QString &problem);
};
