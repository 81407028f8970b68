#pragma once

// The application's shader library: the four GLSL entry points embedded as
// Qt resources, compiled and linked into the two pipelines on demand.

#include <QString>
#include <QStringList>

#include <memory>

class QOpenGLShaderProgram;

class VLShaderLibrary {
public:
    // "vertexShader2D" + "fragmentShader2D", or the 3D pair, with the given
    // preprocessor names defined in both stages. Needs a current context;
    // nullptr, with the compiler's message in log, when either stage or the
    // link fails.
    static std::unique_ptr<QOpenGLShaderProgram> makeProgram(const QString &vertexFunction,
                                                             const QString &fragmentFunction, QString *log,
                                                             const QStringList &defines = {});
    // The source text of an entry point ("vertexShader2D" …); empty when unknown.
    static QString source(const QString &function);
};
