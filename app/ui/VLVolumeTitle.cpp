/*
 * Composes a long title and a short caption from the same parts. The factories fill in the name
 * and, for a series, the patient and series texts; the stack's place can be set afterwards, since
 * text() and caption() are put together anew on each call. Both fall back to the name when the
 * parts they use are empty.
 */
#include "VLVolumeTitle.h"

#include <QStringList>

namespace {

QString trimmed(const std::optional<std::string> &value)
{
    // A missing value and a blank one both come out empty, so callers need to test only for that.
    return value ? QString::fromStdString(*value).trimmed() : QString();
}

} // namespace

VLVolumeTitle VLVolumeTitle::sample()
{
    VLVolumeTitle title;
    title.name_ = QStringLiteral("Sample volume");
    return title;
}

VLVolumeTitle VLVolumeTitle::file(const QString &fileName)
{
    VLVolumeTitle title;
    title.name_ = fileName;
    return title;
}

VLVolumeTitle VLVolumeTitle::series(const QString &name, std::optional<std::string> patient,
                                    std::optional<int64_t> number, std::optional<std::string> description)
{
    VLVolumeTitle title;
    title.name_ = name;
    // As the main window's label shows it, so that the two read alike.
    title.patient_ = trimmed(patient);
    QStringList series;
    if (number)
        series << QStringLiteral("series %1").arg(*number);
    if (const QString text = trimmed(description); !text.isEmpty())
        series << text;
    // Joining a list leaves no stray space when one part is absent: 4 and "CHEST" give "series 4
    // CHEST", 4 alone gives "series 4".
    title.series_ = series.join(QLatin1Char(' '));
    return title;
}

void VLVolumeTitle::setStack(size_t index, std::optional<size_t> count)
{
    stackIndex_ = index;
    stackCount_ = count;
}

QString VLVolumeTitle::caption() const
{
    const QString shown = series_.isEmpty() ? name_ : series_;
    // The stack is named only if there is more than one: index 0 of 2 gives "stack 1/2". With the
    // count unknown, index 0 proves nothing and is left out, while index 1 gives "stack 2".
    if (!stackIndex_ || (stackCount_ && *stackCount_ <= 1) || (!stackCount_ && *stackIndex_ == 0))
        return shown;
    return shown + QStringLiteral(" · ") +
           (stackCount_ ? QStringLiteral("stack %1/%2").arg(*stackIndex_ + 1).arg(*stackCount_)
                        : QStringLiteral("stack %1").arg(*stackIndex_ + 1));
}

QString VLVolumeTitle::text() const
{
    QStringList parts;
    for (const QString &part : {patient_, series_})
        if (!part.isEmpty())
            parts << part;
    // A stack alone names nothing a reader would recognise.
    if (parts.isEmpty())
        return name_;
    // Unlike the caption, the title names a single stack too: index 0 of 1 gives "stack 1/1".
    if (stackIndex_)
        parts << (stackCount_ ? QStringLiteral("stack %1/%2").arg(*stackIndex_ + 1).arg(*stackCount_)
                              : QStringLiteral("stack %1").arg(*stackIndex_ + 1));
    return parts.join(QStringLiteral(" — "));
}
