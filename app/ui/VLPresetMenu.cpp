#include "VLPresetMenu.h"

#include "VLPresets.h"
#include "VLRenderer3D.h"

#include <QActionGroup>

namespace {

struct BlendChoice {
    VLBlendMode mode;
    const char *title;
};

const BlendChoice blendChoices[] = {
    {VLBlendMode::composite, "Composite"},
    {VLBlendMode::maximum, "Maximum Intensity Projection"},
    {VLBlendMode::minimum, "Minimum Intensity Projection"},
    {VLBlendMode::mean, "Mean Intensity Projection"},
};

} // namespace

VLPresetMenu::VLPresetMenu(VLRenderer3D *renderer, QWidget *parent)
    : QMenu(tr("&Preset"), parent), renderer_(renderer)
{
    setObjectName(QStringLiteral("presetMenu"));
    presetsEnd_ = addSeparator();
    addBlendMenu();
    shading_ = addAction(tr("Shading"));
    shading_->setObjectName(QStringLiteral("shading"));
    shading_->setCheckable(true);
    connect(shading_, &QAction::triggered, this, [this](bool on) { renderer_->setShading(on); });
    addSeparator();
    save_ = addAction(tr("Save Preset…"), this, &VLPresetMenu::savePreset);
    save_->setObjectName(QStringLiteral("savePreset"));

    // A new 3D window shows the colour table it starts with.
    current_ = tableName(renderer_->clutmode());
    rebuildPresets();
    syncFromRenderer();
    connect(&VLPresets::shared(), &VLPresets::changed, this, &VLPresetMenu::rebuildPresets);
}

void VLPresetMenu::addBlendMenu()
{
    QMenu *blend = addMenu(tr("Blend"));
    blend->setObjectName(QStringLiteral("blendMenu"));
    blends_ = new QActionGroup(this);
    for (const BlendChoice &choice : blendChoices) {
        QAction *action = blend->addAction(tr(choice.title));
        action->setObjectName(QString::fromUtf8(VLTransferFunction::blendName(choice.mode)));
        action->setCheckable(true);
        action->setData(static_cast<int>(choice.mode));
        blends_->addAction(action);
        const VLBlendMode mode = choice.mode;
        connect(action, &QAction::triggered, this, [this, mode] { renderer_->setBlend(mode); });
    }
}

// The list is made again whenever the library changes (a preset saved in any
// window); the actions of the old list go with their group. A separator
// parts the built-in presets from the user's.
void VLPresetMenu::rebuildPresets()
{
    delete presets_;
    delete userPresetsStart_;
    userPresetsStart_ = nullptr;
    presets_ = new QActionGroup(this);
    for (const QString &name : VLPresets::shared().library().names()) {
        if (!userPresetsStart_ && !VLPresetLibrary::isBuiltIn(name))
            userPresetsStart_ = insertSeparator(presetsEnd_);
        auto *action = new QAction(name, presets_);
        action->setObjectName(name);
        action->setCheckable(true);
        action->setChecked(name == current_);
        connect(action, &QAction::triggered, this, [this, name] { choosePreset(name); });
        insertAction(presetsEnd_, action);
    }
}

void VLPresetMenu::checkPreset(const QString &name)
{
    current_ = name;
    for (QAction *action : presets_->actions())
        action->setChecked(action->objectName() == name);
    syncFromRenderer();
}

QString VLPresetMenu::tableName(qint64 clutmode)
{
    return clutmode == 1 ? QStringLiteral("bw") : QStringLiteral("default");
}

QAction *VLPresetMenu::presetAction(const QString &name) const
{
    for (QAction *action : presets_->actions())
        if (action->objectName() == name)
            return action;
    return nullptr;
}

QAction *VLPresetMenu::blendAction(VLBlendMode mode) const
{
    for (QAction *action : blends_->actions())
        if (action->data().toInt() == static_cast<int>(mode))
            return action;
    return nullptr;
}

void VLPresetMenu::choosePreset(const QString &name)
{
    const std::optional<VLTransferFunction> preset = VLPresets::shared().library().preset(name);
    if (!preset)
        return;
    renderer_->setPreset(*preset);
    // Choosing a colour table's preset chooses that table, so that the
    // toolbar's table items and clutmode agree with the menu.
    for (const qint64 clutmode : {0, 1})
        if (name == tableName(clutmode) && renderer_->clutmode() != clutmode)
            renderer_->setClutmode(clutmode);
    checkPreset(name);
    emit presetApplied();
}

// The blend mode and lighting come with a preset; the checks show what the
// renderer uses now.
void VLPresetMenu::syncFromRenderer()
{
    if (QAction *blend = blendAction(renderer_->blend()))
        blend->setChecked(true);
    shading_->setChecked(renderer_->shading());
}

void VLPresetMenu::savePreset()
{
    // A built-in's name would be refused: suggest only a user preset's.
    const QString suggestion = VLPresetLibrary::isBuiltIn(current_) ? QString() : current_;
    const QString name = dialogs_.askName(parentWidget(), suggestion);
    if (name.isEmpty())
        return;
    VLTransferFunction preset = renderer_->preset();
    preset.name = name.toStdString();
    QString error;
    if (!VLPresets::shared().save(preset, name, &error)) {
        failSaving(error);
        return;
    }
    checkPreset(name);
    emit statusMessage(tr("Saved the preset %1").arg(name));
}

void VLPresetMenu::failSaving(const QString &message)
{
    const QString text = tr("The preset could not be saved: %1").arg(message);
    emit statusMessage(text);
    dialogs_.showError(parentWidget(), text);
}
