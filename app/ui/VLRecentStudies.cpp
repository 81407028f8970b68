/*
 * Keeps a newest-first list of opened paths in QSettings and nothing in memory, so each read goes
 * to the settings again. Adding normalises the paths, reads the stored list through the same
 * filter other readers get, moves the entry to the top, trims the list and writes the whole array
 * anew. Checking and labelling work only on the entry handed in.
 */
#include "VLRecentStudies.h"

#include <QDir>
#include <QFileInfo>
#include <QObject>
#include <QSettings>

const char *const VLRecentStudies::settingsKey = "recentStudies";

namespace {

// One stored entry: a list of non-empty strings, or a lone string; nothing
// else (numbers, maps from other versions) is an entry.
QStringList entryFrom(const QVariant &value)
{
    QStringList paths;
    // INI-backed settings hand a list of one string back as a plain string, so a single-path entry
    // can arrive in this form.
    if (value.typeId() == QMetaType::QString) {
        paths.append(value.toString());
    } else if (value.typeId() == QMetaType::QStringList || value.typeId() == QMetaType::QVariantList) {
        for (const QVariant &item : value.toList()) {
            // One item of another type rejects the whole entry instead of leaving a set with a
            // gap.
            if (item.typeId() != QMetaType::QString)
                return {};
            paths.append(item.toString());
        }
    }
    paths.removeAll(QString());
    return paths;
}

} // namespace

// Stored as a settings array: recentStudies/N/paths, newest first. Other
// keys a newer version keeps beside "paths" are not read.
QList<QStringList> VLRecentStudies::entries()
{
    QSettings settings;
    QList<QStringList> list;
    const int size = settings.beginReadArray(settingsKey);
    // The cap counts accepted entries, so skipped or repeated ones take no place.
    for (int i = 0; i < size && list.size() < capacity; ++i) {
        settings.setArrayIndex(i);
        const QStringList entry = entryFrom(settings.value(QStringLiteral("paths")));
        if (!entry.isEmpty() && !list.contains(entry))
            list.append(entry);
    }
    settings.endArray();
    return list;
}

// Absolute paths; more than largestSet become the deepest folder holding them all.
QStringList VLRecentStudies::compact(const QStringList &paths)
{
    QStringList entry;
    for (const QString &path : paths)
        if (!path.isEmpty())
            entry.append(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
    if (entry.size() <= largestSet)
        return entry;
    // Starts at the first path's folder and climbs until the others lie under it too: 21 files
    // spread over /data/a and /data/b give /data. The added slash keeps /data/ab from passing as
    // inside /data/a.
    QString common = QFileInfo(entry.first()).path();
    for (const QString &path : entry)
        while (!path.startsWith(common + QLatin1Char('/')) && common != QStringLiteral("/"))
            common = QFileInfo(common).path();
    return {common};
}

void VLRecentStudies::add(const QStringList &paths)
{
    const QStringList entry = compact(paths);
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
    QSettings settings;
    settings.remove(settingsKey);
    // QSettings numbers stored elements from 1, so index 0, the newest, lands in
    // recentStudies/1/paths.
    settings.beginWriteArray(settingsKey, int(entries.size()));
    for (int i = 0; i < entries.size(); ++i) {
        settings.setArrayIndex(i);
        settings.setValue(QStringLiteral("paths"), entries[i]);
    }
    settings.endArray();
}
