#pragma once

// What a window showing a volume is called: the patient, the series and the
// stack for DICOM ("NAME — series 4 CHEST — stack 1/2"), the file name for
// a NRRD or NIfTI volume, "Sample volume" before anything was opened. A value
// the files do not hold is left out, never shown as a placeholder.

#include <QString>

#include <cstdint>
#include <optional>

class VLVolumeTitle {
public:
    static VLVolumeTitle sample();
    static VLVolumeTitle file(const QString &fileName);

    // A DICOM stack; name is what the title falls back to when the files
    // hold neither patient nor series (the file or folder opened).
    static VLVolumeTitle series(const QString &name, std::optional<std::string> patient,
                                std::optional<int64_t> number, std::optional<std::string> description);

    // The stack's place in its series: K is index + 1; the number of stacks
    // M when known.
    void setStack(size_t index, std::optional<size_t> count);
    void setStackCount(size_t count) { stackCount_ = count; }
    const std::optional<size_t> &stackCount() const { return stackCount_; }

    QString text() const;
    // What a view's overlay names: the series ("series 4 CHEST"), with
    // "stack K/M" where the series has several stacks; else the file's or
    // folder's name.
    QString caption() const;

private:
    QString name_;
    QString patient_;
    QString series_;
    std::optional<size_t> stackIndex_;
    std::optional<size_t> stackCount_;
};
