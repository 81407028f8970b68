#include "VLSliceWarning.h"

#include "VLStack.h"
#include "VLVolumeSource.h"

#include <QStringList>

namespace {

QString millimetres(double value) { return QString::number(value, 'f', 1); }

} // namespace

QString VLSliceWarning::forVolume(const VLOpenedVolume &opened)
{
    const VLStack *stack = opened.stack.get();
    if (!stack)
        return {};
    QStringList parts;
    if (stack->grid && stack->grid->needed()) {
        // The plan measured both: its figures are the ones the panes use.
        if (stack->grid->uneven())
            parts << QStringLiteral("gaps %1–%2 mm")
                         .arg(millimetres(stack->grid->smallestGap()), millimetres(stack->grid->largestGap()));
        if (stack->grid->tilted())
            parts << QStringLiteral("tilt %1°").arg(millimetres(stack->grid->tiltDegrees()));
        return parts.join(QStringLiteral(" · "));
    }
    // No regular grid could be planned: the slices are shown as acquired, and
    // the log holds the figures.
    if (stack->spacingVaries)
        parts << QStringLiteral("uneven gaps");
    if (stack->tilted)
        parts << QStringLiteral("tilted slices");
    return parts.join(QStringLiteral(" · "));
}
