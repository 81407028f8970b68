#pragma once

// The volume-rendering presets of the running application: one library shared
// by every 3D window, so that a preset saved in one window is offered at once
// in the other. Loaded at its first use; files that cannot be used are logged
// then, and reported once to the first window that asks.

#include "VLPresetLibrary.h"

#include <QObject>
#include <QString>

#include <memory>

class VLPresets : public QObject {
    Q_OBJECT

public:
    static VLPresets &shared();

    const VLPresetLibrary &library() const { return *library_; }

    // Reads the presets again, the user's from folder (the usual user folder
    // when empty); tests give a scratch folder. Announces the change.
    void reload(const QString &userFolder = QString());

    // Saves into the user folder (see VLPresetLibrary::save) and announces the
    // new preset.
    bool save(const VLTransferFunction &preset, const QString &name, QString *error);

    // The refused files in one line, the first time it is asked after a load;
    // empty afterwards and when every file loaded.
    QString takeProblemsMessage();

signals:
    void changed();

private:
    VLPresets();
    void load(const QString &userFolder);

    std::unique_ptr<VLPresetLibrary> library_;
    bool problemsTaken_ = false;
};
