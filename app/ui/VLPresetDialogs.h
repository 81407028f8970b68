#pragma once

// The dialogs of the 3D windows' Save Preset command: the name to save under
// (empty when the user cancelled) and the message when saving failed. Tests
// replace them.

#include <QString>

#include <functional>

class QWidget;

struct VLPresetDialogs {
    std::function<QString(QWidget *parent, const QString &suggestion)> askName;
    std::function<void(QWidget *parent, const QString &message)> showError;

    // The dialogs a user sees.
    static VLPresetDialogs dialogs();
};
