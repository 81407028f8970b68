#include "VLRecentStudies.h"

#include <QFileInfo>
#include <QObject>
#include <QSettings>
#include <QVariant>

const char *const VLRecentStudies::settingsKey = "recentStudies";

namespace {

// One stored entry: a list of non-empty strings, or a lone string; nothing
// else (numbers, maps from other versions) is an entry.
QStringList entryFrom(const QVariant &value)
{
    QStringList paths;
    if (value.typeId() == QMetaType::QString) {
        paths.append(value.toString());
    } else if (value.typeId() == QMetaType::QStringList || value.typeId() == QMetaType::QVariantList) {
        for (const QVariant &item : value.toList()) {
            if (item.typeId() != QMetaType::QString)
                return {};
            paths.append(item.toString());
        }
    }
    paths.removeAll(QString());
    return paths;
}

} // namespace

QList<QStringList> VLRecentStudies::entries()
{
    const QVariant stored = QSettings().value(settingsKey);
    QList<QStringList> list;
    if (stored.typeId() != QMetaType::QVariantList)
        return list;
    for (const QVariant &value : stored.toList()) {
        const QStringList entry = entryFrom(value);
        if (!entry.isEmpty() && !list.contains(entry))
            list.append(entry);
        if (list.size() == capacity)
            break;
    }
    return list;
}

void VLRecentStudies::add(const QStringList &paths)
{
    QStringList entry;
    for (const QString &path : paths)
        if (!path.isEmpty())
            entry.append(QFileInfo(path).absoluteFilePath());
    if (entry.isEmpty())
        return;
    QList<QStringList> list = entries();
    list.removeAll(entry);
    list.prepend(entry);
    while (list.size() > capacity)
        list.removeLast();
    store(list);
}

void VLRecentStudies::clear() { QSettings().remove(settingsKey); }

bool VLRecentStudies::available(const QStringList &entry)
{
    for (const QString &path : entry)
        if (!QFileInfo::exists(path))
            return false;
    return !entry.isEmpty();
}

QString VLRecentStudies::label(const QStringList &entry)
{
    if (entry.size() <= 1)
        return entry.value(0);
    return QObject::tr("%1 and %n more", nullptr, int(entry.size() - 1)).arg(entry.first());
}

void VLRecentStudies::store(const QList<QStringList> &entries)
{
    QVariantList values;
    for (const QStringList &entry : entries)
        values.append(QVariant(entry));
    QSettings().setValue(settingsKey, values);
}
