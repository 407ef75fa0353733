#pragma once

#include "agent/uPrincipal.h"
#include "labels/EtqTeste.h"
#include "qz/QzStdCtrls.h"

#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

// The window with a file as the label printer port of the settings, pauses shortened, Brazilian regional
// settings (amounts with a decimal comma).
class EtiquetasFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_locale = QLocale();
        QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
        TOpcoesAgente opcoes;
        opcoes.PastaBaseLog = m_dir.filePath(QStringLiteral("log/"));
        opcoes.WebhookHost.clear();
        w = std::make_unique<TWqPrincipal>(opcoes);
        for (QTimer *t : {w->timOS, w->timVenda, w->TimerComanda})
            if (t)
                t->blockSignals(true);
        w->PausaLinhaArgoxMs = 0;
        w->PausaEtiquetaElginMs = 0;
        w->PausaEtiquetaDinamicaMs = 0;
        DefinirPorta(m_dir.filePath(QStringLiteral("etiqueta.prn")));
    }
    void TearDown() override
    {
        w.reset();
        QLocale::setDefault(m_locale);
    }

    void DefinirPorta(const QString &porta)
    {
        w->Configuracoes.CaminhoLPT = porta;
    }
    // What reached the file port; emptied for the next job.
    QByteArray Enviado() { return LerEEsvaziar(m_dir.filePath(QStringLiteral("etiqueta.prn"))); }

    QTemporaryDir m_dir;
    QLocale m_locale;
    std::unique_ptr<TWqPrincipal> w;
};
