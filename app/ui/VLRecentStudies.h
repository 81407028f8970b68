#pragma once

// The studies opened lately, newest first, kept in QSettings between runs.
// An entry is the path chosen, or the paths chosen together (a drop, a
// selection in a file manager). The list holds at most ten; opening an entry
// again moves it to the top. A large set (a drop of a whole folder's files)
// is kept as the folder that holds them all, which opens the same way.
//
// The settings may have been written by another version: values that are no
// list of paths are passed over, keys this version does not know are left
// alone, and a longer list is cut to ten.

#include <QList>
#include <QString>
#include <QStringList>

class VLRecentStudies {
public:
    static constexpr int capacity = 10;
    // Paths an entry lists before it is kept as their common folder.
    static constexpr int largestSet = 20;
    static const char *const settingsKey;

    static QList<QStringList> entries();
    static void add(const QStringList &paths);
    static void clear();
    // Whether every path of the entry still exists.
    static bool available(const QStringList &entry);
    // What the menu shows: the path, or the first path and how many more.
    static QString label(const QStringList &entry);

private:
    static QStringList compact(const QStringList &paths);
    static void store(const QList<QStringList> &entries);
};
