#pragma once

// The volume-rendering presets a 3D window offers: the built-in ones shipped
// as resources (default, bw, ct-bone, ct-soft-tissue, ct-lung, ct-angio,
// ct-skin, mr-default, mip), then the user's own from
// QStandardPaths::AppDataLocation/presets, each named by its file name
// without ".json". A file that cannot be used is refused with a message
// naming it and the problem; the others still load.
//
// The file format (JSON):
//   { "name": "ct-bone", "blend": "composite" | "max" | "min" | "mean",
//     "window": { "level": 400, "width": 1800 },
//     "colours":   [ [value, r, g, b], … ],   r, g, b in 0 … 1
//     "opacities": [ [value, alpha], … ],     alpha in 0 … 1 per millimetre
//     "shading": { "enabled": true, "ambient": 0.2, "diffuse": 0.8,
//                  "specular": 0.3, "shininess": 20 } }        (optional)

#include "VLTransferFunction.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

class VLPresetLibrary {
public:
    // Reads the built-in presets and the user folder (userFolder() unless
    // another is given; tests give their own).
    explicit VLPresetLibrary(const QString &userFolder = QString());

    const std::vector<VLTransferFunction> &presets() const { return presets_; }
    std::optional<VLTransferFunction> preset(const QString &name) const;
    QStringList names() const;
    // One message per refused file: "FILE: PROBLEM".
    const QStringList &problems() const { return problems_; }

    // Writes the preset as NAME.json into the user folder (through a
    // temporary file renamed into place) and adds or replaces it here.
    // False with *error set when the name is not a plain file name or the
    // file cannot be written.
    bool save(const VLTransferFunction &preset, const QString &name, QString *error = nullptr);

    static QString userFolder();
    // Whether name is one of the built-in presets: a user preset cannot take
    // such a name (save() refuses it, a file so named is refused on loading).
    static bool isBuiltIn(const QString &name);
    // Parses one file's bytes (the preset is called name, or the file's own
    // "name" when name is empty); nothing, with *error set, when it cannot be used.
    static std::optional<VLTransferFunction> parse(const QByteArray &json, const QString &name, QString *error);
    static QByteArray serialise(const VLTransferFunction &preset);

private:
    void loadFolder(const QString &folder, bool builtIn);

    QString userFolder_;
    std::vector<VLTransferFunction> presets_;
    QStringList problems_;
};
