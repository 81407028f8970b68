/*
 * Builds the fusion toolbar and ties it to the view's overlay state in both directions. An edit in
 * a widget calls a setter of the state; the state's fusionChanged signal runs follow(), which
 * writes the fusion back into the widgets with their signals blocked. The state holds the values,
 * and the toolbar itself remembers only whether it has already shown itself for the present
 * fusion.
 */
#include "VLFusionControls.h"

#include "VLViewOverlayState.h"

#include <QAction>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>

#include <cfloat>
#include <cmath>
#include <utility>

namespace {

// In the order VLFusionLut lists them.
const char *const lutNames[] = {QT_TRANSLATE_NOOP("VLFusionControls", "Hot iron"),
                                QT_TRANSLATE_NOOP("VLFusionControls", "Rainbow"),
                                QT_TRANSLATE_NOOP("VLFusionControls", "Grey"),
                                QT_TRANSLATE_NOOP("VLFusionControls", "Labels")};

QDoubleSpinBox *windowBox(const QString &prefix, QWidget *parent)
{
    auto *box = new QDoubleSpinBox(parent);
    box->setPrefix(prefix);
    box->setDecimals(2);
    // A quarter of the largest double at each end keeps the span of the range finite; from
    // -DBL_MAX to DBL_MAX it would overflow to infinity.
    box->setRange(-DBL_MAX / 4, DBL_MAX / 4);
    // While typing, the value is reported only on Enter or when the box loses focus, so half-typed
    // numbers do not reach the state.
    box->setKeyboardTracking(false);
    return box;
}

} // namespace

VLFusionControls::VLFusionControls(VLViewOverlayState *state, QWidget *parent)
    : QToolBar(tr("Fusion"), parent), state_(state)
{
    setObjectName(QStringLiteral("fusionToolbar"));
    // The widgets get their starting values before they are connected, so those values are not
    // sent to the state; follow() then loads what the state holds.
    addWidgets();
    connectWidgets();
    follow();
}

void VLFusionControls::addWidgets()
{
    show_ = addAction(tr("Show Fusion"));
    show_->setObjectName(QStringLiteral("actionShowFusion"));
    show_->setCheckable(true);
    show_->setShortcut(QKeySequence(Qt::Key_F2));
    show_->setShortcutContext(Qt::WindowShortcut);
    lut_ = new QComboBox(this);
    lut_->setObjectName(QStringLiteral("fusionLut"));
    for (const char *name : lutNames)
        lut_->addItem(tr(name));
    lut_->setToolTip(tr("The fused stack's colour table"));
    addWidget(lut_);
    level_ = windowBox(tr("L "), this);
    level_->setObjectName(QStringLiteral("fusionLevel"));
    addWidget(level_);
    width_ = windowBox(tr("W "), this);
    width_->setObjectName(QStringLiteral("fusionWidth"));
    // Replaces the negative lower bound from windowBox(): a width is at least 1, while a level may
    // be negative.
    width_->setMinimum(1.0);
    addWidget(width_);
    opacity_ = new QSlider(Qt::Horizontal, this);
    opacity_->setObjectName(QStringLiteral("fusionOpacity"));
    opacity_->setRange(0, 100);
    opacity_->setValue(50);
    opacity_->setMaximumWidth(120);
    opacity_->setToolTip(tr("Opacity of the fused stack"));
    addWidget(opacity_);
    opacityText_ = new QLabel(this);
    opacityText_->setMinimumWidth(opacityText_->fontMetrics().horizontalAdvance(QStringLiteral("100 %")));
    addWidget(opacityText_);
    remove_ = addAction(tr("Remove Fusion"));
    remove_->setObjectName(QStringLiteral("actionRemoveFusion"));
    warning_ = new QLabel(this);
    warning_->setObjectName(QStringLiteral("fusionWarning"));
    warning_->setStyleSheet(QStringLiteral("color: #d08000"));
    addWidget(warning_);
}

void VLFusionControls::connectWidgets()
{
    connect(show_, &QAction::toggled, state_, &VLViewOverlayState::setFusionVisible);
    connect(remove_, &QAction::triggered, state_, &VLViewOverlayState::clearFusion);
    connect(lut_, &QComboBox::currentIndexChanged, this,
            [this](int index) { state_->setFusionLut(static_cast<VLFusionLut>(index)); });
    // Level and width travel together: a change of either sends the current values of both boxes.
    const auto window = [this] { state_->setFusionWindow(level_->value(), width_->value()); };
    connect(level_, &QDoubleSpinBox::valueChanged, this, window);
    connect(width_, &QDoubleSpinBox::valueChanged, this, window);
    connect(opacity_, &QSlider::valueChanged, this, [this](int percent) {
        opacityText_->setText(tr("%1 %").arg(percent));
        state_->setFusionOpacity(float(percent) / 100.0f);
    });
    connect(state_, &VLViewOverlayState::fusionChanged, this, &VLFusionControls::follow);
}

void VLFusionControls::follow()
{
    const std::optional<VLFusion> &fusion = state_->fusion();
    show_->setEnabled(fusion.has_value());
    remove_->setEnabled(fusion.has_value());
    if (!fusion) {
        setWarning(QString());
        hide();
        // Lets the next fusion bring the toolbar up again, even if the reader had hidden it during
        // the last one.
        shown_ = false;
        return;
    }
    // The blockers last to the end of the function. Without them, setting the level would send the
    // new level with the old width back to the state.
    const QSignalBlocker quietShow(show_), quietLut(lut_), quietLevel(level_), quietWidth(width_),
        quietOpacity(opacity_);
    show_->setChecked(fusion->visible);
    lut_->setCurrentIndex(static_cast<int>(fusion->lut));
    level_->setValue(fusion->level);
    width_->setValue(fusion->width);
    // Rounded rather than cut off: an opacity of 0.506 shows as 51 %, not 50 %.
    const int percent = int(std::lround(fusion->opacity * 100.0f));
    opacity_->setValue(percent);
    // Set here as well, since the blocked slider does not run the handler that otherwise writes
    // this text.
    opacityText_->setText(tr("%1 %").arg(percent));
    setWarning(fusion->sameFrameOfReference
                   ? QString()
                   : tr("Another frame of reference: the stacks may not be registered"));
    // Shown when a stack is fused; a reader who hides it afterwards keeps it hidden.
    if (!std::exchange(shown_, true))
        show();
}

void VLFusionControls::setWarning(const QString &warning)
{
    warning_->setText(warning);
    warning_->setVisible(!warning.isEmpty());
}
