#include "agent/RegistroTrabalhos.h"
#include "qz/QzLogFile.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QRegularExpression>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace {

using TId = TRegistroTrabalhos::TId;
using TUnidade = TRegistroTrabalhos::TUnidade;

// A register whose lines are collected, with whether the forced end wrote them.
struct TRegistroDeTeste
{
    std::mutex Trava;
    QStringList Linhas;
    QStringList Forcadas;
    TRegistroTrabalhos Registro{[this](const QStringList &linhas, bool forcado) {
        const std::lock_guard<std::mutex> trava(Trava);
        (forcado ? Forcadas : Linhas) << linhas;
    }};
};

const QDateTime kRecebido(QDate(2026, 12, 10), QTime(19, 42, 7, 250));
const QString kFechando = QStringLiteral("o agente está sendo fechado");
const QString kNaoConfirmado = QStringLiteral(" não confirmado: o agente está sendo fechado; o serviço de impressão "
                                              "(CUPS) recebeu o documento inteiro, mas não confirmou a impressão: ele "
                                              "pode ter sido impresso");

QString Recebido() { return QStringLiteral(" recebido em ") + TQzLogFile::Stamp(kRecebido); }

} // namespace

// Each thing the agent may leave undone, as its record stands when the stop comes (as the stop begins, as its job
// ends cut, or at a forced end), and the one line that names it, with the answer its request gets at a forced end.
TEST(RegistroTrabalhos, ALineSaysWhatTheRecordKnows)
{
    struct Caso
    {
        const char *nome;
        // Brings a record (a command received at kRecebido, first of its second, request 7) where the case wants it.
        std::function<TId(TRegistroTrabalhos &)> preparar;
        // How the stop comes: as it begins, cutting the job that then ends, or by force.
        enum { Comeco, Corte, Forcado } parada;
        QString linha; // empty: nothing named
        int status;    // the forced end's answer to request 7
    };
    const auto comando = [](TRegistroTrabalhos &r, bool aguardando) {
        return r.AbrirComando(QStringLiteral("Comando EtiquetaArgoxEan13"), kRecebido, 1, 7, aguardando);
    };
    const QString etiquetas = QStringLiteral("Comando EtiquetaArgoxEan13") + Recebido();
    const Caso casos[] = {
        {"a kept command", [&](TRegistroTrabalhos &r) { return comando(r, true); }, Caso::Comeco,
         etiquetas + QStringLiteral(" não executado: ") + kFechando, 503},
        {"a command under way is named as it ends, not as the stop begins",
         [&](TRegistroTrabalhos &r) { return comando(r, false); }, Caso::Comeco, QString(), 503},
        {"rows sent, the rest cut",
         [&](TRegistroTrabalhos &r) {
             const TId id = comando(r, false);
             r.Unidades(id, TUnidade::Linhas, 10, 2);
             return id;
         },
         Caso::Corte, etiquetas + QStringLiteral(" não executado: ") + kFechando + QStringLiteral("; 2 de 10 linhas enviadas à impressora"), 503},
        {"a row the print service holds unconfirmed, at a forced end",
         [&](TRegistroTrabalhos &r) {
             const TId id = comando(r, false);
             r.Unidades(id, TUnidade::Linhas, 10, 2);
             r.DocumentoEntregue(id);
             return id;
         },
         Caso::Forcado, etiquetas + kNaoConfirmado + QStringLiteral("; 2 de 10 linhas enviadas à impressora e 1 sem confirmação"), 503},
        {"that row confirmed since",
         [&](TRegistroTrabalhos &r) {
             const TId id = comando(r, false);
             r.Unidades(id, TUnidade::Linhas, 10, 2);
             r.DocumentoEntregue(id);
             r.Unidades(id, TUnidade::Linhas, 10, 3);
             return id;
         },
         Caso::Forcado, etiquetas + QStringLiteral(" não executado: ") + kFechando + QStringLiteral("; 3 de 10 linhas enviadas à impressora"), 503},
        {"ended by force while a copy's document went out: it may still have gone whole",
         [&](TRegistroTrabalhos &r) {
             const TId id = comando(r, false);
             r.Unidades(id, TUnidade::Copias, 3, 2);
             r.DocumentoEnviando(id);
             return id;
         },
         Caso::Forcado,
         etiquetas + QStringLiteral(" não confirmado: o agente está sendo fechado; o agente foi encerrado à força enquanto "
                                    "enviava o documento ao serviço de impressão (CUPS): ele pode ter sido impresso; 2 de 3 "
                                    "cópias impressas e 1 sem confirmação"),
         503},
        {"that copy's calls over without its document going whole",
         [&](TRegistroTrabalhos &r) {
             const TId id = comando(r, false);
             r.Unidades(id, TUnidade::Copias, 3, 2);
             r.DocumentoEnviando(id);
             r.DocumentoEncerrado(id);
             return id;
         },
         Caso::Forcado, etiquetas + QStringLiteral(" não executado: ") + kFechando + QStringLiteral("; 2 de 3 cópias impressas"), 503},
        {"every row sent: the job did its work, whenever its routine returns",
         [&](TRegistroTrabalhos &r) {
             const TId id = comando(r, false);
             r.Unidades(id, TUnidade::Linhas, 3, 3);
             return id;
         },
         Caso::Forcado, QString(), 200},
        {"copies: one printed, one unconfirmed and the job went on, then cut",
         [&](TRegistroTrabalhos &r) {
             const TId id = comando(r, false);
             r.Unidades(id, TUnidade::Copias, 3);
             r.UnidadeFeita(id);
             r.DocumentoEntregue(id);
             r.UnidadeIncerta(id);
             return id;
         },
         Caso::Corte, etiquetas + kNaoConfirmado + QStringLiteral("; 1 de 3 cópias impressas e 1 sem confirmação"), 503},
        {"a report document waiting for its print",
         [&](TRegistroTrabalhos &r) {
             const TId id = comando(r, false);
             EXPECT_EQ(r.DocumentoPreenchido(id, QStringLiteral("Recibo")), id);
             r.Terminar(id);
             return id;
         },
         Caso::Comeco,
         QStringLiteral("Documento Recibo do comando EtiquetaArgoxEan13") + Recebido() + QStringLiteral(" não impresso: ") + kFechando,
         503},
        {"a report document printing is named as its print ends cut, not as the stop begins",
         [&](TRegistroTrabalhos &r) {
             const TId id = comando(r, false);
             r.DocumentoPreenchido(id, QStringLiteral("Recibo"));
             r.Terminar(id);
             EXPECT_TRUE(r.ImprimindoDocumento(id));
             return id;
         },
         Caso::Comeco, QString(), 503},
        {"a report document whose print the stop cut after the service took it whole",
         [&](TRegistroTrabalhos &r) {
             const TId id = comando(r, false);
             r.DocumentoPreenchido(id, QStringLiteral("Recibo"));
             r.Terminar(id);
             r.ImprimindoDocumento(id);
             r.DocumentoEntregue(id);
             return id;
         },
         Caso::Forcado, QStringLiteral("Documento Recibo do comando EtiquetaArgoxEan13") + Recebido() + kNaoConfirmado, 503},
        {"a kitchen order's acknowledgement under way",
         [&](TRegistroTrabalhos &r) {
             const TId id = r.AbrirTrabalho(QStringLiteral("Trabalho da comanda n-1"), false);
             r.Confirmando(id, QStringLiteral("n-1"));
             r.Terminar(id);
             return id;
         },
         Caso::Forcado,
         QStringLiteral("Comanda n-1 impressa, mas a confirmação da impressão ao webhook foi interrompida com o fechamento "
                        "do agente: ela pode ser impressa de novo no próximo início"),
         503},
        {"a text-mode print sent from its preview, the preview still open",
         [&](TRegistroTrabalhos &r) {
             const TId id = r.AbrirTrabalho(QStringLiteral("Trabalho do menu \"Imprimir teste\""), false);
             r.ImpressoNaVisualizacao(id);
             return id;
         },
         Caso::Forcado, QString(), 503},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        TRegistroDeTeste t;
        const TId id = c.preparar(t.Registro);
        ASSERT_NE(id, 0u);
        t.Registro.IniciarEncerramento();
        if (c.parada == Caso::Corte) {
            EXPECT_TRUE(t.Registro.Cortar(id));
            t.Registro.Terminar(id);
        }
        // As the agent ends by force: the lines first, then the answers.
        if (c.parada == Caso::Forcado)
            t.Registro.FimForcado();
        const int status = t.Registro.StatusDoPedido(7);
        const QStringList todas = t.Linhas + t.Forcadas;
        EXPECT_EQ(todas.join('\n').toStdString(), c.linha.toStdString());
        if (c.parada == Caso::Forcado) {
            EXPECT_EQ(status, c.status);
        }
    }
}

// Whoever comes first names a record, and alone: the stop's beginning (on the thread that took the signal), the job
// that ends cut, the forced end; nothing is named after the forced end.
TEST(RegistroTrabalhos, EachRecordIsNamedOnceWhoeverComesFirst)
{
    TRegistroDeTeste t;
    TRegistroTrabalhos &r = t.Registro;
    const TId guardado = r.AbrirComando(QStringLiteral("Comando Recibo40"), kRecebido, 1, 0, true);
    const TId cortado = r.AbrirComando(QStringLiteral("Comando OSEtiquetaArgox"), kRecebido, 2, 9, false);
    r.IniciarEncerramento();
    r.IniciarEncerramento();
    EXPECT_TRUE(r.Cortar(cortado));
    r.FimForcado();
    r.Terminar(cortado);
    r.IniciarEncerramento();
    r.FimForcado();
    EXPECT_EQ(t.Linhas, QStringList{QStringLiteral("Comando Recibo40") + Recebido() + QStringLiteral(" não executado: ") + kFechando});
    EXPECT_EQ(t.Forcadas, QStringList{QStringLiteral("Comando OSEtiquetaArgox") + Recebido()
                                      + QStringLiteral(" (o 2º naquele segundo) não executado: ") + kFechando});
    // Named while it waited, it is never run: its job does not begin.
    EXPECT_FALSE(r.Iniciar(guardado));
    EXPECT_EQ(r.StatusDoPedido(9), 503);
}

// Once the stop has begun nothing new is taken on: a command is refused (its request gets 503 and no record), a
// named job due then is named at once and not run, a document filled then is named and never printed.
TEST(RegistroTrabalhos, NothingIsTakenOnOnceTheStopBegan)
{
    TRegistroDeTeste t;
    TRegistroTrabalhos &r = t.Registro;
    const TId comando = r.AbrirComando(QStringLiteral("Comando Recibo40"), kRecebido, 1, 3, false);
    r.IniciarEncerramento();
    EXPECT_EQ(r.AbrirComando(QStringLiteral("Comando Recibo40"), kRecebido, 2, 4, true), 0u);
    EXPECT_EQ(r.AbrirTrabalho(QStringLiteral("Trabalho da comanda n-2"), true), 0u);
    const TId documento = r.DocumentoPreenchido(comando, QStringLiteral("Recibo"));
    EXPECT_FALSE(r.ImprimindoDocumento(documento));
    EXPECT_TRUE(r.Cortado(comando));
    EXPECT_EQ(t.Linhas, (QStringList{QStringLiteral("Trabalho da comanda n-2 não executado: ") + kFechando,
                                     QStringLiteral("Documento Recibo do comando Recibo40") + Recebido()
                                         + QStringLiteral(" não impresso: ") + kFechando}));
}

// What decides whether a failed attempt may be followed by another: nothing of the job reached a printer. Its
// reason says what did.
TEST(RegistroTrabalhos, AJobIsNotRepeatedOnceAnythingOfItMayHavePrinted)
{
    TRegistroDeTeste t;
    TRegistroTrabalhos &r = t.Registro;
    const TId id = r.AbrirComando(QStringLiteral("Comando EtiquetaArgoxEan13"), kRecebido, 1, 0, false);
    r.Unidades(id, TUnidade::Linhas, 4);
    EXPECT_TRUE(r.NaoRepetir(id).isEmpty());
    r.DocumentoEntregue(id);
    EXPECT_EQ(r.NaoRepetir(id), QStringLiteral("parte do trabalho pode já ter sido impressa e ele não é repetido, para não "
                                               "sair duas vezes; 0 de 4 linhas enviadas à impressora e 1 sem confirmação"));
    EXPECT_TRUE(r.NaoRepetir(0).isEmpty());
    EXPECT_TRUE(t.Linhas.isEmpty());
}

// A command's place among the "Recebendo comando..." entries stamped the same second.
TEST(RegistroTrabalhos, CountsTheEntriesOfEachSecond)
{
    TRegistroDeTeste t;
    const QDateTime segundo(QDate(2026, 12, 10), QTime(8, 0, 1, 0));
    EXPECT_EQ(t.Registro.ContarRecebimento(segundo), 1);
    EXPECT_EQ(t.Registro.ContarRecebimento(segundo.addMSecs(999)), 2);
    EXPECT_EQ(t.Registro.ContarRecebimento(segundo.addMSecs(1000)), 1);
    EXPECT_EQ(t.Registro.ContarRecebimento(segundo.addMSecs(1500)), 2);
}

// The stop's beginning and the forced end on threads of their own, while the window's thread runs kept commands and
// cuts them: no record is named twice, and each one that never ran, or that the stop cut, is named.
TEST(RegistroTrabalhos, TheStopAndTheForcedEndRaceTheWindowsThreadAndNameEachThingOnce)
{
    for (int vez = 0; vez < 50; ++vez) {
        TRegistroDeTeste t;
        TRegistroTrabalhos &r = t.Registro;
        constexpr int kComandos = 40;
        std::vector<TId> abertos;
        for (int i = 0; i < kComandos; ++i)
            abertos.push_back(r.AbrirComando(QStringLiteral("Comando C%1").arg(i), kRecebido, i + 1, 0, true));
        std::atomic<bool> comecar{false};
        std::thread comeco([&] {
            while (!comecar) {
            }
            r.IniciarEncerramento();
        });
        std::thread forcado([&] {
            while (!comecar) {
            }
            r.FimForcado();
        });
        comecar = true;
        std::vector<bool> deveSerNomeado(kComandos, false);
        for (int i = 0; i < kComandos; ++i) {
            if (!r.Iniciar(abertos[i])) {
                deveSerNomeado[i] = true;
                continue;
            }
            r.Unidades(abertos[i], TUnidade::Copias, 2, 1);
            deveSerNomeado[i] = r.Cortar(abertos[i]);
            r.Terminar(abertos[i]);
        }
        comeco.join();
        forcado.join();
        const QStringList todas = t.Linhas + t.Forcadas;
        for (int i = 0; i < kComandos; ++i) {
            const int vezes = int(todas.filter(QRegularExpression(QStringLiteral("^Comando C%1 ").arg(i))).size());
            EXPECT_LE(vezes, 1) << vez << ", C" << i;
            if (deveSerNomeado[i]) {
                EXPECT_EQ(vezes, 1) << vez << ", C" << i << "\n" << todas.join('\n').toStdString();
            }
        }
    }
}

// A forced end answers a request as its line says, whatever the job does in the moments the process has left (its
// last row sent after it was named), and the request of a job whose handler already returned with its answer as that
// answer.
TEST(RegistroTrabalhos, AForcedEndAnswersAsItsLineSays)
{
    TRegistroDeTeste t;
    TRegistroTrabalhos &r = t.Registro;
    const TId nomeado = r.AbrirComando(QStringLiteral("Comando OSEtiquetaArgox"), kRecebido, 1, 5, false);
    r.Unidades(nomeado, TUnidade::Linhas, 2, 1);
    const TId respondido = r.AbrirComando(QStringLiteral("Comando Recibo40"), kRecebido, 2, 6, false);
    r.IniciarEncerramento();
    r.Terminar(respondido);
    r.PedidoRespondido(respondido);
    r.FimForcado();
    r.Unidades(nomeado, TUnidade::Linhas, 2, 2);
    EXPECT_EQ(r.StatusDoPedido(5), 503);
    EXPECT_EQ(r.StatusDoPedido(6), 200);
    EXPECT_EQ(t.Forcadas.size(), 1);
}

// The stop's beginning takes the lines of what waits and writes them outside the register's lock; should that write
// be held before its turn in the log when the process is ended by force, the forced end writes them, within its bound,
// so they are not lost with the process; and the writer, let go before the process ends, finds them taken over and
// writes none of them again.
TEST(RegistroTrabalhos, AForcedEndWritesTheLinesTheStopsBeginningIsHeldWriting)
{
    std::mutex trava;
    std::condition_variable mudou;
    bool segurando = false;
    bool soltar = false;
    QStringList normais, forcadas;
    TRegistroTrabalhos r([&](const QStringList &linhas, bool forcado, const std::function<bool()> &ainda) {
        std::unique_lock<std::mutex> l(trava);
        if (forcado) {
            forcadas << linhas;
            return;
        }
        segurando = true;
        mudou.notify_all();
        mudou.wait(l, [&] { return soltar; });
        l.unlock();
        // Its turn.
        if (!ainda())
            return;
        l.lock();
        normais << linhas;
    });
    r.AbrirComando(QStringLiteral("Comando Recibo40"), kRecebido, 1, 0, true);
    r.AbrirComando(QStringLiteral("Comando Recibo40"), kRecebido, 2, 0, true);
    std::thread comeco([&] { r.IniciarEncerramento(); });
    {
        std::unique_lock<std::mutex> l(trava);
        ASSERT_TRUE(mudou.wait_for(l, std::chrono::seconds(30), [&] { return segurando; }));
    }
    r.FimForcado();
    {
        const std::lock_guard<std::mutex> l(trava);
        EXPECT_EQ(forcadas.size(), 2) << forcadas.join('\n').toStdString();
        soltar = true;
    }
    mudou.notify_all();
    comeco.join();
    EXPECT_TRUE(normais.isEmpty()) << "written twice once the writer was let go\n" << normais.join('\n').toStdString();
}

// A command kept again to wait its turn (a print started meanwhile) once the stop has begun would never run: it is
// named then, and its request is to be refused.
TEST(RegistroTrabalhos, ACommandKeptAgainOnceTheStopBeganIsNamed)
{
    TRegistroDeTeste t;
    TRegistroTrabalhos &r = t.Registro;
    const TId id = r.AbrirComando(QStringLiteral("Comando XML http://loja/nota.xml"), kRecebido, 1, 3, false);
    r.IniciarEncerramento();
    EXPECT_FALSE(r.Aguardar(id));
    EXPECT_TRUE(r.Cortado(id));
    EXPECT_EQ(t.Linhas, QStringList{QStringLiteral("Comando XML http://loja/nota.xml") + Recebido()
                                    + QStringLiteral(" não executado: ") + kFechando});
}

// A document the print service took whole and then answered (took or refused) is no longer in doubt: a job whose
// print then failed on that answer may be tried again. Until the job counts it, a forced end still names it as one
// that may have printed, as answered: not as a document the agent was still sending.
TEST(RegistroTrabalhos, AnAnsweredDocumentIsNoLongerInDoubt)
{
    TRegistroDeTeste t;
    TRegistroTrabalhos &r = t.Registro;
    const TId id = r.AbrirComando(QStringLiteral("Comando EtiquetaArgoxEan13"), kRecebido, 1, 0, false);
    r.Unidades(id, TUnidade::Linhas, 2);
    r.DocumentoEnviando(id);
    r.DocumentoEntregue(id);
    EXPECT_FALSE(r.NaoRepetir(id).isEmpty());
    r.DocumentoRespondido(id);
    r.DocumentoEncerrado(id);
    EXPECT_TRUE(r.NaoRepetir(id).isEmpty());
    r.FimForcado();
    EXPECT_EQ(t.Forcadas, QStringList{QStringLiteral("Comando EtiquetaArgoxEan13") + Recebido()
                                      + QStringLiteral(" não confirmado: o agente está sendo fechado; o serviço de "
                                                       "impressão (CUPS) já tinha respondido ao documento quando o "
                                                       "agente foi encerrado à força: ele pode ter sido impresso; 0 de 2 "
                                                       "linhas enviadas à impressora e 1 sem confirmação")});
}


// What a job's own lines and choices read from its record: the copy under way ("via <n> de <N>"), which starts
// again with a new attempt's count, and what a person printed from its preview, which the documents' own answers
// do not change. Nothing without a record.
TEST(RegistroTrabalhos, TheCopyUnderWayAndThePreviewsPrintAreTheRecords)
{
    TRegistroDeTeste t;
    TRegistroTrabalhos &r = t.Registro;
    const TId id = r.AbrirComando(QStringLiteral("Comando XML http://h/nota.xml"), kRecebido, 1, 0, false);
    using TEmCurso = std::pair<int, int>;
    r.Unidades(id, TUnidade::Copias, 3);
    EXPECT_EQ(r.UnidadeEmCurso(id), TEmCurso(0, 3));
    r.IniciarUnidade(id);
    r.UnidadeFeita(id);
    r.IniciarUnidade(id);
    EXPECT_EQ(r.UnidadeEmCurso(id), TEmCurso(2, 3));
    // The first copy failed and the invoice is fetched again: its copies are counted from the start.
    r.Unidades(id, TUnidade::Copias, 3);
    r.IniciarUnidade(id);
    EXPECT_EQ(r.UnidadeEmCurso(id), TEmCurso(1, 3));
    EXPECT_EQ(r.UnidadeEmCurso(id + 1), TEmCurso(0, 0));

    const TId previa = r.AbrirTrabalho(QStringLiteral("Trabalho do botão \"Imprimir Pedido Venda modo drafit\""), false);
    bool semConfirmacao = true;
    EXPECT_FALSE(r.ImpressaoVisualizada(previa, &semConfirmacao));
    EXPECT_FALSE(semConfirmacao);
    r.DocumentoEnviando(previa);
    r.DocumentoEntregue(previa);
    r.ImpressoNaVisualizacao(previa, true);
    EXPECT_TRUE(r.ImpressaoVisualizada(previa, &semConfirmacao));
    EXPECT_TRUE(semConfirmacao);
    // A second print from the preview that the print service answered, then refused: the first stays unconfirmed.
    r.DocumentoEnviando(previa);
    r.DocumentoEntregue(previa);
    r.DocumentoRespondido(previa);
    r.DocumentoEncerrado(previa);
    EXPECT_TRUE(r.ImpressaoVisualizada(previa, &semConfirmacao));
    EXPECT_TRUE(semConfirmacao);
    r.ImpressoNaVisualizacao(previa);
    EXPECT_TRUE(r.ImpressaoVisualizada(previa, &semConfirmacao));
    EXPECT_FALSE(semConfirmacao);
    EXPECT_FALSE(r.ImpressaoVisualizada(previa + 1, &semConfirmacao));
    EXPECT_FALSE(semConfirmacao);
}
