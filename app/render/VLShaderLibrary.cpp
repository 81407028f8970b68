/*
 * Builds OpenGL shader programs from GLSL text embedded in the application. A function name is
 * turned into a resource path, its text is read, the defines are put into it, and both stages are
 * compiled and linked. No state is kept between calls, so each call to makeProgram reads and
 * compiles afresh and gives the caller sole ownership of the result.
 */
#include "VLShaderLibrary.h"

#include <QFile>
#include <QOpenGLShaderProgram>

// Q_INIT_RESOURCE must not be used inside a namespace, so this function stands outside the
// anonymous one.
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

// The defines go right after the #version line, which must stay first.
QString withDefines(QString source, const QStringList &defines)
{
    if (defines.isEmpty())
        return source;
    QString lines;
    for (const QString &name : defines)
        lines += QStringLiteral("#define ") + name + QLatin1Char('\n');
    // With "#version 330\n" the newline is at index 12 and the defines go in at 13. Without a
    // newline indexOf gives -1, so they go to the front.
    const qsizetype versionEnd = source.indexOf(QLatin1Char('\n')) + 1;
    source.insert(versionEnd, lines);
    return source;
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
                                                                   const QString &fragmentFunction, QString *log,
                                                                   const QStringList &defines)
{
    auto program = std::make_unique<QOpenGLShaderProgram>();
    // The chain stops at the first step that fails, so the log read below ends with that step's
    // message.
    const bool ok =
        program->addShaderFromSourceCode(QOpenGLShader::Vertex, withDefines(source(vertexFunction), defines)) &&
        program->addShaderFromSourceCode(QOpenGLShader::Fragment, withDefines(source(fragmentFunction), defines)) &&
        program->link();
    if (!ok) {
        if (log)
            *log = program->log();
        return nullptr;
    }
    return program;
}
