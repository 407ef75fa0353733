#pragma once

#include "agent/uPrincipal.h"
#include "qz/QzStdCtrls.h"
#include "platform/ReportEngine.h"
#include "support/PdfText.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QLocale>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

// A window, a scratch current folder (the QR pictures land there) and a Brazilian machine's regional
// settings, as the report documents expect them.
class RelatoriosFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_oldDir = QDir::currentPath();
        m_oldLocale = QLocale();
        ASSERT_TRUE(m_dir.isValid());
        QDir::setCurrent(m_dir.path());
        QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
        TOpcoesAgente opcoes;
        opcoes.PastaBaseLog = m_dir.filePath(QStringLiteral("log/"));
        opcoes.WebhookHost.clear();
        w = std::make_unique<TWqPrincipal>(opcoes);
        // The tests call the timer handlers themselves; a timer firing inside a fill's message processing
        // would open a preview nobody answers, and the kitchen poll would go to the real webhook host.
        for (QTimer *t : {w->timOS, w->timVenda, w->TimerComanda})
            if (t)
                t->blockSignals(true);
        // Whatever the machine's settings file holds: no printer (preview) and no logo unless a test sets them.
        DefinirImpressora(QString());
        DefinirLogotipo(QString());
    }

    void TearDown() override
    {
        w.reset();
        QDir::setCurrent(m_oldDir);
        QLocale::setDefault(m_oldLocale);
    }

    void DefinirImpressora(const QString &nome) { w->Configuracoes.ImpressoraPadrao = nome; }
    void DefinirLogotipo(const QString &caminho) { w->Configuracoes.CaminhoLogotipo = caminho; }

    // Renders a filled template to a PDF in the scratch folder and returns its text (pdftotext -layout).
    QString Texto(TRptReport &r, const QString &nome = QStringLiteral("doc"), int *paginas = nullptr)
    {
        const QString pdf = m_dir.filePath(nome + QStringLiteral(".pdf"));
        r.PrintToPdf(pdf);
        // VELNORI_KEEP_PDF=folder keeps a copy of every rendered document for looking at it.
        const QString manter = qEnvironmentVariable("VELNORI_KEEP_PDF");
        if (!manter.isEmpty()) {
            const QString copia = manter + QLatin1Char('/') + r.Name + QLatin1Char('-') + nome + QStringLiteral(".pdf");
            QFile::remove(copia);
            QFile::copy(pdf, copia);
        }
        if (paginas)
            *paginas = pdftest::PdfPages(pdf);
        return pdftest::PdfToText(pdf);
    }

    QString Pasta() const { return m_dir.path(); }

    static bool TemCarimbo(const QString &texto)
    {
        static const QRegularExpression re(QStringLiteral("\\d\\d/\\d\\d/\\d{4} \\d\\d:\\d\\d"));
        return re.match(texto).hasMatch();
    }

    // The laid-out item of an element, from the first page that has it; null when none has.
    static const TRptItem *ItemDe(const QList<TRptPage> &paginas, const QString &elemento)
    {
        for (const TRptPage &p : paginas)
            for (const TRptItem &it : p.Items)
                if (it.ElementName == elemento)
                    return &it;
        return nullptr;
    }

    std::unique_ptr<TWqPrincipal> w;

private:
    QTemporaryDir m_dir;
    QString m_oldDir;
    QLocale m_oldLocale;
};

#define EXPECT_IN_ORDER(texto, ...)                                                                                   \
    do {                                                                                                              \
        QString _falta;                                                                                               \
        EXPECT_TRUE(pdftest::InOrder(texto, QStringList{__VA_ARGS__}, &_falta))                                       \
            << "missing or out of order: " << _falta.toStdString() << "\n" << (texto).toStdString();                  \
    } while (0)
