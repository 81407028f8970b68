#include "AppDelegate.h"

#include "WindowControllerAbout.h"

#include <QApplication>

namespace {
AppDelegate *sharedDelegate = nullptr;
}

AppDelegate::AppDelegate(QObject *parent) : QObject(parent) { sharedDelegate = this; }

AppDelegate::~AppDelegate()
{
    if (sharedDelegate == this)
        sharedDelegate = nullptr;
}

AppDelegate *AppDelegate::shared() { return sharedDelegate; }

void AppDelegate::applicationDidFinishLaunching()
{
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget *window : windows)
        if (window->isWindow() && window->isVisible()) {
            initialwindow_ = window;
            return;
        }
}

QWidget *AppDelegate::menuAboutAction()
{
    // Made here rather than by name through the storyboard, which makes the
    // viewer windows: those reach this delegate for their own About item.
    auto *about = new WindowControllerAbout();
    about->setAttribute(Qt::WA_DeleteOnClose);
    about->show();
    about->raise();
    about->activateWindow();
    return about;
}
