#pragma once

// The application's delegate: answers the menu commands that no viewer window
// takes (they do nothing) and shows the About window, a new one on every call.

#include <QObject>
#include <QPointer>
#include <QWidget>

class AppDelegate : public QObject {
    Q_OBJECT

public:
    explicit AppDelegate(QObject *parent = nullptr);
    ~AppDelegate() override;

    // The one delegate of the running application, or null before it exists.
    static AppDelegate *shared();

    QWidget *initialwindow() const { return initialwindow_; }
    void setInitialwindow(QWidget *window) { initialwindow_ = window; }

    void applicationDidFinishLaunching();
    void applicationWillTerminate() {}
    bool applicationSupportsSecureRestorableState() const { return true; }

public slots:
    void menuImportAction() {}
    void menuOpenDicomAction() {}
    void menuShow3DViewerAction() {}
    // Returns the new About window (shown, deleted when closed).
    QWidget *menuAboutAction();

private:
    QPointer<QWidget> initialwindow_;
};
