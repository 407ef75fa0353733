#pragma once

#include "agent/uPrincipal.h"
#include "platform/CodePage.h"
#include "support/ModalAnswer.h"

#include <QAction>
#include <QApplication>
#include <QDirIterator>
#include <QFile>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolBar>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

// Stops the application (as a SIGTERM would) the moment a modal window opens, one waiting for a person, and keeps
// the class of what was open. For a child process of its own: a quit cannot be undone.
class TPararNaJanela
{
public:
    TPararNaJanela()
    {
        QObject::connect(&m_vigia, &QTimer::timeout, [this] {
            if (QWidget *modal = QApplication::activeModalWidget(); modal && Abertas.isEmpty()) {
                Abertas << QString::fromLatin1(modal->metaObject()->className());
                QCoreApplication::quit();
            }
        });
        m_vigia.start(20);
    }
    QStringList Abertas;

private:
    QTimer m_vigia;
};

// Prints from Qt's print preview as a person does: its print action, then the print dialog accepted on the printer it
// offers. Qt's preview closes itself once it has sent the print.
inline void ImprimirDaVisualizacao(QPrintPreviewDialog &previa)
{
    AnswerModal([](QWidget *modal) {
        if (auto *dialogo = qobject_cast<QPrintDialog *>(modal)) {
            dialogo->accept();
            return;
        }
        ADD_FAILURE() << "not the print dialog: " << modal->metaObject()->className();
        modal->close();
    });
    for (QToolBar *barra : previa.findChildren<QToolBar *>())
        for (QAction *acao : barra->actions())
            if (acao->text() == QLatin1String("Print") || acao->text() == QLatin1String("Imprimir")) {
                acao->trigger();
                return;
            }
    ADD_FAILURE() << "the preview has no print action";
}

// Keeps every window test away from the user's settings and from the test binary's folder: settings, data
// and the daily log all go to a temporary folder.
class AgentFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        qputenv("XDG_CONFIG_HOME", m_dir.filePath(QStringLiteral("config")).toUtf8());
        qputenv("XDG_DATA_HOME", m_dir.filePath(QStringLiteral("data")).toUtf8());
    }

    // The options of a window under test: the daily log in the scratch folder, no webhook host.
    TOpcoesAgente Opcoes() const
    {
        TOpcoesAgente o;
        o.PastaBaseLog = LogDir() + QLatin1Char('/');
        o.WebhookHost.clear();
        return o;
    }

    // The timers keep running (tests look at them) but fire nothing: the kitchen poll would go to the network.
    static void QuietTimers(TWqPrincipal &w)
    {
        for (QTimer *t : {w.TimerComanda, w.timOS, w.timVenda})
            t->blockSignals(true);
    }

    QString LogDir() const { return m_dir.filePath(QStringLiteral("log")); }

    // What the README's `grep -E 'não (executado|impresso|confirmado):'` lists of a log: what the shop has to check
    // and send again; with the stamp that tells a command from another of its kind left out (" recebido em
    // <stamp>", and " (o <n>º naquele segundo)"), which tests of its own check.
    static QStringList ParaReenviar(const QStringList &log)
    {
        static const QRegularExpression grep(QStringLiteral("não (executado|impresso|confirmado):"));
        QStringList linhas = log.filter(grep);
        for (QString &linha : linhas)
            linha = SemRecebimento(linha);
        return linhas;
    }

    // The same, in order: what the stop names as it begins (on a thread of its own) and what it names as a job it cut
    // ends may be written in either order.
    static QStringList ParaReenviarEmOrdem(const QStringList &log)
    {
        QStringList linhas = ParaReenviar(log);
        linhas.sort();
        return linhas;
    }
    static QStringList EmOrdem(QStringList linhas)
    {
        linhas.sort();
        return linhas;
    }

    // A line without the stamp of its command's "Recebendo comando..." entry.
    static QString SemRecebimento(QString linha)
    {
        static const QRegularExpression recebido(
            QStringLiteral(" recebido em \\d\\d.\\d\\d.\\d{4} \\d\\d.\\d\\d.\\d\\d( \\(o \\d+º naquele segundo\\))?"));
        return linha.remove(recebido);
    }

    // The texts of every entry line written so far, stamps cut off (all day files, so midnight cannot split
    // a test's lines).
    QStringList LogLines() const { return ReadLogLines(LogDir()); }

    static QStringList ReadLogLines(const QString &dir)
    {
        QStringList files;
        QDirIterator it(dir, {QStringLiteral("*.txt")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            files << it.next();
        std::sort(files.begin(), files.end());
        QStringList lines;
        for (const QString &file : files) {
            QFile f(file);
            if (!f.open(QIODevice::ReadOnly))
                continue;
            const QString text = CodePage::FromCp1252(f.readAll());
            for (const QString &line : text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts))
                lines << line.mid(20);
        }
        return lines;
    }

    QTemporaryDir m_dir;
};
