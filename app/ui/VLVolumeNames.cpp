/*
 * Builds the names of a stack's volumes from the axis they run along, their count and a list of
 * values that may be incomplete. The axis picks the word and the unit, and a volume without a
 * value is named by its position alone. imageTypeMark() stands apart and reads only the stack's
 * image type.
 */
#include "VLVolumeNames.h"

#include <QStringList>

#include <cmath>

namespace {

std::optional<double> valueOf(const VLStack &stack, size_t index)
{
    // The list of values may be shorter than the number of volumes, or empty.
    if (index >= stack.volumeValues.size())
        return std::nullopt;
    return stack.volumeValues[index];
}

} // namespace

QString VLVolumeNames::number(double value)
{
    // Rounding comes before the test for a whole number, so 239.97 gives "240" and not "240.0",
    // while 26.44 gives "26.4". Whole values are printed as integers, which keeps large ones out
    // of exponent form.
    const double tenths = std::round(value * 10.0) / 10.0;
    return tenths == std::round(tenths) ? QString::number(static_cast<qint64>(std::llround(tenths)))
                                        : QString::number(tenths, 'f', 1);
}

QString VLVolumeNames::label(const VLStack &stack, size_t index)
{
    const QString position = QStringLiteral("%1/%2").arg(index + 1).arg(stack.volumeCount);
    const std::optional<double> value = valueOf(stack, index);
    switch (stack.volumeAxis) {
    case VLStack::VolumeAxis::Phase:
        return value ? QStringLiteral("Phase %1 · %2 ms").arg(position, number(*value)) : QStringLiteral("Phase ") + position;
    case VLStack::VolumeAxis::Echo:
        return value ? QStringLiteral("Echo %1 · %2 ms").arg(position, number(*value)) : QStringLiteral("Echo ") + position;
    case VLStack::VolumeAxis::Diffusion:
        // The b-value leads here, as in "b 1000 · 5/30"; without it the label falls back to the
        // plain "Volume 5/30".
        return value ? QStringLiteral("b %1 · %2").arg(number(*value), position) : QStringLiteral("Volume ") + position;
    case VLStack::VolumeAxis::Time:
        return value ? QStringLiteral("Volume %1 · %2 s").arg(position, number(*value)) : QStringLiteral("Volume ") + position;
    case VLStack::VolumeAxis::None:
    case VLStack::VolumeAxis::Acquisition:
    case VLStack::VolumeAxis::Order:
        break;
    }
    return QStringLiteral("Volume ") + position;
}

QString VLVolumeNames::count(const VLStack &stack)
{
    // A count of 0 gives an empty text as well.
    if (stack.volumeCount <= 1)
        return {};
    const qulonglong n = stack.volumeCount;
    switch (stack.volumeAxis) {
    case VLStack::VolumeAxis::Phase:
        return QStringLiteral("%1 phases").arg(n);
    case VLStack::VolumeAxis::Echo:
        return QStringLiteral("%1 echoes").arg(n);
    case VLStack::VolumeAxis::Diffusion:
        return QStringLiteral("%1 directions").arg(n);
    case VLStack::VolumeAxis::None:
    case VLStack::VolumeAxis::Time:
    case VLStack::VolumeAxis::Acquisition:
    case VLStack::VolumeAxis::Order:
        break;
    }
    return QStringLiteral("%1 volumes").arg(n);
}

std::optional<QString> VLVolumeNames::imageTypeMark(const VLStack &stack)
{
    if (!stack.imageType)
        return std::nullopt;
    const QStringList values = QString::fromStdString(*stack.imageType).split(QLatin1Char('\\'));
    // "ORIGINAL\PRIMARY\M\SE" gives "M" and "DERIVED\PRIMARY" gives "PRIMARY". split() returns at
    // least one part, so last() has something to return. A blank third value yields nothing; no
    // other value is tried in its place.
    const QString mark = (values.size() >= 3 ? values[2] : values.last()).trimmed();
    if (mark.isEmpty())
        return std::nullopt;
    return mark;
}
