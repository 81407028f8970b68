/*
 * Builds every suggested file name from one stem, to which each kind of export adds its own
 * ending.
 */
#include "VLExportName.h"

#include <QFileInfo>

QString VLExportName::safe(const QString &text)
{
    QString out;
    bool gap = false;
    for (const QChar c : text) {
        if (c.isLetterOrNumber() || c == QLatin1Char('-')) {
            // A gap becomes "_" only once another kept character follows, so "^DOE^^JOHN^" gives
            // "DOE_JOHN".
            if (gap && !out.isEmpty())
                out += QLatin1Char('_');
            gap = false;
            out += c;
        } else {
            gap = true;
        }
        if (out.size() >= longestStem)
            break;
    }
    return out.left(longestStem);
}

QString VLExportName::stem() const
{
    QString name = patient ? safe(QString::fromStdString(*patient)) : QString();
    // A patient's name with no usable character, such as "^^", counts as missing too.
    if (name.isEmpty())
        name = safe(QFileInfo(opened).baseName());
    if (name.isEmpty())
        name = QStringLiteral("vlview");
    // Added after the cut to longestStem, so the series number survives a long name.
    if (series)
        name += QStringLiteral("_S%1").arg(*series);
    return name;
}

QString VLExportName::picture() const
{
    const QString part = slice ? QStringLiteral("_I%1").arg(*slice) : QString();
    return stem() + part + QStringLiteral(".png");
}

QString VLExportName::picture3D() const { return stem() + QStringLiteral("_3D.png"); }
QString VLExportName::cine() const { return stem() + QStringLiteral("_cine.mp4"); }
QString VLExportName::turn3D() const { return stem() + QStringLiteral("_3D.mp4"); }
