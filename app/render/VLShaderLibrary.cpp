#include "VLShaderLibrary.h"

#include <QFile>
#include <QOpenGLShaderProgram>

static void initShaderResources()
{
    // The resources live in a static library; this pulls them in.
    Q_INIT_RESOURCE(shaders);
}

namespace {

QString resourcePath(const QString &function)
{
    initShaderResources();
    const QString suffix = function.startsWith(QLatin1String("vertex")) ? QStringLiteral(".vert")
                                                                          : QStringLiteral(".frag");
    return QStringLiteral(":/shaders/") + function + suffix;
}

} // namespace

QString VLShaderLibrary::source(const QString &function)
{
    QFile file(resourcePath(function));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

std::unique_ptr<QOpenGLShaderProgram> VLShaderLibrary::makeProgram(const QString &vertexFunction,
                                                                   const QString &fragmentFunction, QString *log)
{
    auto program = std::make_unique<QOpenGLShaderProgram>();
    const bool ok = program->addShaderFromSourceFile(QOpenGLShader::Vertex, resourcePath(vertexFunction)) &&
                    program->addShaderFromSourceFile(QOpenGLShader::Fragment, resourcePath(fragmentFunction)) &&
                    program->link();
    if (!ok) {
        if (log)
            *log = program->log();
        return nullptr;
    }
    return program;
}
