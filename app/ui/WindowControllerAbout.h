#pragma once

// The About window: the application's name and the versions of what it is
// built on, on the About window's colour.

#include <QWidget>

#include <memory>

namespace Ui {
class WindowControllerAbout;
}

class WindowControllerAbout : public QWidget {
    Q_OBJECT

public:
    explicit WindowControllerAbout(QWidget *parent = nullptr);
    ~WindowControllerAbout() override;

    // The versions line shown in the window.
    static QString versionsText();

private:
    void windowDidLoad();

    std::unique_ptr<Ui::WindowControllerAbout> ui_;
};
