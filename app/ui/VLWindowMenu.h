#pragma once

// The "Window" menu: the volume's window presets with their level and width,
// keys 1 … 9 for the first nine, 0 for the window the volume opened with, and
// the automatic window of the slice on screen (W).

#include "VLWindowPresets.h"

#include <QMenu>

#include <vector>

class VLWindowMenu : public QMenu {
    Q_OBJECT

public:
    static constexpr int keyedPresets = 9;

    explicit VLWindowMenu(QWidget *parent = nullptr);

    // Lists the presets anew (none for a volume without any).
    void setPresets(const std::vector<VLWindowPreset> &presets);
    const std::vector<VLWindowPreset> &presets() const { return presets_; }

    QAction *fileWindowAction() const { return fileWindow_; }
    QAction *autoWindowAction() const { return autoWindow_; }
    // The action of preset n (0-based); nullptr beyond the list.
    QAction *presetAction(size_t index) const;

signals:
    void presetChosen(qint64 level, qint64 width);
    void fileWindowChosen();
    void autoWindowChosen();

private:
    QAction *addKeyed(const QString &text, const QKeySequence &key);

    std::vector<VLWindowPreset> presets_;
    std::vector<QAction *> presetActions_;
    QAction *fileWindow_ = nullptr;
    QAction *autoWindow_ = nullptr;
    QAction *presetsEnd_ = nullptr;
};
