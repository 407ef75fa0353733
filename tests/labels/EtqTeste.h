#pragma once

#include "labels/PdvETQ.h"
#include "platform/PdvException.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

// Everything written to a file port so far; the file is emptied for the next job.
inline QByteArray LerEEsvaziar(const QString &porta)
{
    QFile f(porta);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray dados = f.readAll();
    f.close();
    QFile::resize(porta, 0);
    return dados;
}

// A label component whose port is a real file: what the printer would receive is read back from it.
struct EtqArquivo {
    QTemporaryDir dir;
    QString porta = dir.filePath(QStringLiteral("porta.prn"));
    std::unique_ptr<TPdvETQ> etq = std::make_unique<TPdvETQ>();

    explicit EtqArquivo(TPdvETQModelo modelo)
    {
        etq->setModelo(modelo);
        etq->setPorta(porta);
    }
    QByteArray Enviado() { return LerEEsvaziar(porta); }
};

// The message of the exception a call raises ("" when it raises none).
template <typename F> QString MensagemDe(F &&f)
{
    try {
        f();
    } catch (const Exception &e) {
        return e.Message();
    }
    return QString();
}

// Bytes shown with control characters visible, so a failing comparison is readable.
inline std::string Visivel(const QByteArray &b)
{
    std::string s;
    for (char c : b) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u == 2)
            s += "<STX>";
        else if (u == '\r')
            s += "<CR>";
        else if (u == '\n')
            s += "<LF>\n";
        else if (u < 32 || u > 126)
            s += "<" + std::to_string(u) + ">";
        else
            s += c;
    }
    return s;
}

#define EXPECT_BYTES(esperado, obtido) EXPECT_EQ(Visivel(esperado), Visivel(obtido))
