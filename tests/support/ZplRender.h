#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// Renders ZPL II with the offline renderer (npm zpl-renderer-js, installed by scripts/zpl-renderer.sh) and
// decodes the barcodes of the pictures with zbarimg. A test calls ZplRenderIndisponivel() first and skips
// with its reason when the tools are missing.

inline QString ZplRenderModulos()
{
    for (const QString &base : {QStringLiteral(VELNORI_BINARY_DIR), QStringLiteral(VELNORI_SOURCE_DIR "/build")}) {
        const QString dir = base + QStringLiteral("/zpl-renderer/node_modules");
        if (QFile::exists(dir + QStringLiteral("/zpl-renderer-js/package.json")))
            return dir;
    }
    return {};
}

// Empty when rendering and decoding can run; otherwise why not.
inline QString ZplRenderIndisponivel()
{
    if (QStandardPaths::findExecutable(QStringLiteral("node")).isEmpty())
        return QStringLiteral("node is not installed");
    if (ZplRenderModulos().isEmpty())
        return QStringLiteral("npm package zpl-renderer-js is not installed (scripts/zpl-renderer.sh)");
    if (QStandardPaths::findExecutable(QStringLiteral("zbarimg")).isEmpty())
        return QStringLiteral("zbarimg is not installed");
    return {};
}

// One PNG file per label of the stream, in `dir`. Empty list and `erro` set when the renderer fails.
inline QStringList RenderizarZpl(const QByteArray &zpl, const QTemporaryDir &dir, QString &erro)
{
    const QString entrada = dir.filePath(QStringLiteral("job.zpl"));
    QFile f(entrada);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(zpl);
    f.close();
    const QString prefixo = dir.filePath(QStringLiteral("label"));
    QProcess p;
    p.start(QStringLiteral("node"), {QStringLiteral(VELNORI_SOURCE_DIR "/tests/labels/render-zpl.js"), ZplRenderModulos(),
                                     entrada, prefixo});
    if (!p.waitForFinished(120000) || p.exitCode() != 0) {
        erro = QString::fromUtf8(p.readAllStandardError());
        return {};
    }
    const int n = QString::fromUtf8(p.readAllStandardOutput()).trimmed().toInt();
    QStringList pngs;
    for (int i = 0; i < n; ++i)
        pngs << prefixo + QStringLiteral("-%1.png").arg(i);
    return pngs;
}

// zbarimg's findings, "TYPE:data" each ("EAN-13:7896543210128", "QR-Code:...").
inline QStringList DecodificarBarras(const QString &png)
{
    QProcess p;
    p.start(QStringLiteral("zbarimg"), {QStringLiteral("-q"), png});
    p.waitForFinished(60000);
    Q_UNUSED(p.readAllStandardError());
    QStringList linhas = QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (QString &l : linhas)
        l = l.trimmed();
    return linhas;
}
