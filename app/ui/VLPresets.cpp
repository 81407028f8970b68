/*
 * Wraps one replaceable preset library and tells listeners when its contents change.
 */
#include "VLPresets.h"

#include "VLLog.h"

VLPresets &VLPresets::shared()
{
    static VLPresets presets;
    return presets;
}

VLPresets::VLPresets() { load(QString()); }

void VLPresets::reload(const QString &userFolder)
{
    // load() does not announce anything itself, since the constructor uses it too, before a
    // listener can be connected.
    load(userFolder);
    emit changed();
}

void VLPresets::load(const QString &userFolder)
{
    library_ = std::make_unique<VLPresetLibrary>(userFolder);
    // A fresh library brings its own list of refused files, so the message may be taken once more.
    problemsTaken_ = false;
    for (const QString &problem : library_->problems())
        vlLog("Preset refused: %s", problem.toUtf8().constData());
}

bool VLPresets::save(const VLTransferFunction &preset, const QString &name, QString *error)
{
    if (!library_->save(preset, name, error))
        return false;
    emit changed();
    return true;
}

QString VLPresets::takeProblemsMessage()
{
    if (problemsTaken_ || library_->problems().isEmpty())
        return {};
    problemsTaken_ = true;
    return tr("Presets refused: %1").arg(library_->problems().join(QStringLiteral("; ")));
}
