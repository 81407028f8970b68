#pragma once

// The tag browser: a dock showing every attribute of the file on screen as a
// tree (tag, keyword, VR, value; sequence items expandable; long values
// shortened with the whole text on hover; binary values as their length),
// with a search box that filters by tag, keyword or value as one types. A row
// stays when it or anything under it matches, and the rows above a match stay
// to show where it sits. Copy (Ctrl+C, or the context menu) puts the selected
// rows on the clipboard as tab-separated text.
//
// Reading a file's attributes leaves its pixel data and other long values in
// the file, so following the slider costs a header read per step; nothing is
// read while the dock is hidden.

#include "VLAttributeTree.h"

#include <QDockWidget>
#include <QString>

class QLineEdit;
class QTreeWidget;
class QTreeWidgetItem;

class VLAttributeDock : public QDockWidget {
    Q_OBJECT

public:
    enum Column { TagColumn, KeywordColumn, VRColumn, ValueColumn };

    explicit VLAttributeDock(QWidget *parent = nullptr);

    QTreeWidget *tree() const { return tree_; }
    QLineEdit *searchBox() const { return search_; }
    const QString &file() const { return file_; }
    // The selected rows as text, one line each: tag, keyword, VR, whole value.
    QString selectedText() const;

public slots:
    // Shows the file's attributes (when the dock is visible; otherwise when it
    // is shown). An empty path clears the tree.
    void showFile(const QString &path);
    void copySelection() const;

private:
    void reload();
    void applyFilter();
    bool filterItem(QTreeWidgetItem *item, const QString &needle);
    static void addNodes(QTreeWidgetItem *parent, QTreeWidget *tree, const std::vector<VLAttributeNode> &nodes);

    QTreeWidget *tree_ = nullptr;
    QLineEdit *search_ = nullptr;
    QString file_;
    QString shownFile_;
};
