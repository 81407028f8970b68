#pragma once

// Makes window controllers by the names the application knows them by: the
// storyboard "Main" holds the 3D viewer window "WC3D", the storyboard "Sub"
// the About window "AboutWindow". Each call makes a new, not yet shown window.

#include <QString>

class QWidget;

class VLStoryboard {
public:
    static VLStoryboard storyboardWithName(const QString &name) { return VLStoryboard(name); }

    // A new top-level window, owned by the caller; null for an unknown identifier.
    QWidget *instantiateControllerWithIdentifier(const QString &identifier) const;

private:
    explicit VLStoryboard(QString name) : name_(std::move(name)) {}
    QString name_;
};
