#include "AgentFixture.h"
#include "EtiquetasPausadas.h"
#include "agent/uPrincipal.h"
#include "platform/CodePage.h"
#include "platform/PdvException.h"
#include "platform/PdvImpressoraPadrao.h"
#include "qz/QzStdCtrls.h"
#include "support/CupsdProprio.h"
#include "support/Esperar.h"
#include "support/LarguraDaEscolha.h"
#include "support/ModalAnswer.h"
#include "support/RelayCups.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPrinterInfo>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QRegion>
#include <QScreen>
#include <QTabWidget>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

const QByteArray kCrLf = "\r\n";

// The file of a fresh installation after its first save, with the given left margin.
QByteArray ArquivoPadrao(const QByteArray &margemEsquerda)
{
    return "<cfg.dat>\r\n"
           "  <MargemEsquerda>" + margemEsquerda + "</MargemEsquerda>\r\n"
           "  <MargemDireita>2</MargemDireita>\r\n"
           "  <ImpressoraPadrao></ImpressoraPadrao>\r\n"
           "  <CaminhoLPT>\\\\localhost\\l42</CaminhoLPT>\r\n"
           "  <CaminhoLogotipo></CaminhoLogotipo>\r\n"
           "</cfg.dat>\r\n";
}

// A whole file in which no value is the form's default, so that each one loaded shows.
const QByteArray kArquivoSemPadroes = "<cfg.dat>\r\n"
                                      "  <MargemEsquerda>5</MargemEsquerda>\r\n"
                                      "  <MargemDireita>4</MargemDireita>\r\n"
                                      "  <ImpressoraPadrao>VelnoriPDF</ImpressoraPadrao>\r\n"
                                      "  <CaminhoLPT>TCP:127.0.0.1:9100</CaminhoLPT>\r\n"
                                      "  <CaminhoLogotipo>/srv/logo.bmp</CaminhoLogotipo>\r\n"
                                      "</cfg.dat>\r\n";

// The window tests' reader of the daily log, for a window whose log folder is its own.
struct LeitorLog : AgentFixture {
    using AgentFixture::QuietTimers;
    using AgentFixture::ReadLogLines;
};

// A window whose user configuration folder is a fresh temporary folder, so the settings folder and its
// parents do not exist yet. The window's creation sets the settings folder and loads the settings.
struct Janela {
    QTemporaryDir tmp;
    QString pasta = tmp.path() + "/home/.config/Velnori/Printer/";
    QByteArray xdgAntes = qgetenv("XDG_CONFIG_HOME");
    std::unique_ptr<TWqPrincipal> w;
    bool semTela = false; // the agent on the offscreen or minimal platform, from the next Abrir on

    Janela() { Abrir(); }
    ~Janela()
    {
        w.reset();
        if (xdgAntes.isEmpty())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", xdgAntes);
    }
    void Abrir()
    {
        qputenv("XDG_CONFIG_HOME", (tmp.path() + "/home/.config").toUtf8());
        TOpcoesAgente opcoes; // the daily log kept here too, no kitchen-order host whatever the build says
        opcoes.PastaBaseLog = tmp.path() + "/log/";
        opcoes.WebhookHost.clear();
        opcoes.SemTela = semTela;
        w = std::make_unique<TWqPrincipal>(opcoes);
        EXPECT_EQ(w->Caminho, pasta);
        EXPECT_EQ(w->NomeArquivo, "cfg.dat");
    }
    QString Arquivo() const { return pasta + "cfg.dat"; }
    QByteArray Bytes() const
    {
        QFile f(Arquivo());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<none>");
    }
    void Escrever(const QByteArray &bytes) const
    {
        QDir().mkpath(pasta);
        QFile f(Arquivo());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // The daily log's lines, stamps cut off.
    QStringList Log() const { return LeitorLog::ReadLogLines(tmp.path() + "/log"); }
    QStringList Valores() const
    {
        return {w->edtMargemEsquerda->text(), w->edtMargemDireita->text(), w->edtImpressoraDefinida->text(),
                w->edtCaminhoUsbImpressoraEtiqueta->text(), w->edtCaminhoLogotipo->text()};
    }
};

// Clicks an edit's button and runs the message loop while what it opened stays open: the settings' dialogs
// open without waiting for their answer. False when one was still open after some seconds.
bool ClicarEResponder(TQzComboEdit *edit)
{
    edit->Button()->click();
    return EsperarAte([] { return !QApplication::activeModalWidget(); }, 30000);
}

// A box that waits for its answer would hold the window, and a job waiting meanwhile: for as long as this lives,
// one that opens is closed after a while, as a failure.
class SemCaixaQueEspera
{
public:
    SemCaixaQueEspera()
    {
        QObject::connect(&m_timer, &QTimer::timeout, [] {
            if (QWidget *modal = QApplication::activeModalWidget()) {
                ADD_FAILURE() << "a box held the window until it was answered";
                modal->close();
            }
        });
        m_timer.start(3000);
    }

private:
    QTimer m_timer;
};

// The texts of the window's error boxes (they hold nothing, so nothing waits for them to be answered).
QStringList CaixasDeErro(const TWqPrincipal &w)
{
    QStringList textos;
    for (const QMessageBox *caixa : w.findChildren<QMessageBox *>()) {
        EXPECT_FALSE(caixa->isModal()) << caixa->text().toStdString();
        textos << caixa->text();
    }
    return textos;
}

} // namespace

TEST(Configuracoes, FreshStartCreatesTheWholeFolderChainOnTheFirstChange)
{
    Janela j;
    EXPECT_FALSE(QFile::exists(j.Arquivo())) << "not created at start-up";
    EXPECT_EQ(j.Valores(), QStringList({"2", "2", "", "\\\\localhost\\l42", ""}));
    j.w->edtMargemEsquerda->setText("5");
    EXPECT_EQ(j.Bytes(), ArquivoPadrao("5"));
}

TEST(Configuracoes, ClearingAMarginWritesTwoAndTheEditStaysEmpty)
{
    Janela j;
    j.w->edtMargemEsquerda->clear();
    EXPECT_EQ(j.w->edtMargemEsquerda->text(), "");
    EXPECT_EQ(j.Bytes(), ArquivoPadrao("2"));
    j.w->edtMargemDireita->setText("7");
    j.w->edtMargemDireita->clear();
    EXPECT_TRUE(j.Bytes().contains("  <MargemDireita>2</MargemDireita>\r\n"));
    j.Abrir(); // next start
    EXPECT_EQ(j.w->edtMargemEsquerda->text(), "2");
    EXPECT_EQ(j.w->edtMargemDireita->text(), "2");
}

TEST(Configuracoes, FileBytesAreWindows1252WithCrLf)
{
    Janela j;
    j.w->edtImpressoraDefinida->setText("VelnoriPDF");
    j.w->edtCaminhoLogotipo->setText(QString::fromUtf8("/srv/logos/logotipo_ação.bmp"));
    j.w->edtCaminhoUsbImpressoraEtiqueta->setText("TCP:127.0.0.1:9100");
    const QByteArray esperado = "<cfg.dat>\r\n"
                                "  <MargemEsquerda>2</MargemEsquerda>\r\n"
                                "  <MargemDireita>2</MargemDireita>\r\n"
                                "  <ImpressoraPadrao>VelnoriPDF</ImpressoraPadrao>\r\n"
                                "  <CaminhoLPT>TCP:127.0.0.1:9100</CaminhoLPT>\r\n"
                                "  <CaminhoLogotipo>/srv/logos/logotipo_a\xE7\xE3o.bmp</CaminhoLogotipo>\r\n"
                                "</cfg.dat>\r\n";
    EXPECT_EQ(j.Bytes(), esperado);
    j.Abrir();
    EXPECT_EQ(j.w->edtCaminhoLogotipo->text(), QString::fromUtf8("/srv/logos/logotipo_ação.bmp"));
}

TEST(Configuracoes, ShuffledOrMultiLineFilesLoadTheSameValues)
{
    struct Caso {
        const char *nome;
        QByteArray bytes;
        QStringList valores;
    } casos[] = {
        {"another order, LF only",
         "<cfg.dat>\n<CaminhoLogotipo>/l.bmp</CaminhoLogotipo>\n<CaminhoLPT>RAW:x</CaminhoLPT>\n"
         "<MargemDireita>4</MargemDireita><MargemEsquerda>3</MargemEsquerda>\n"
         "<ImpressoraPadrao>P</ImpressoraPadrao></cfg.dat>",
         {"3", "4", "P", "RAW:x", "/l.bmp"}},
        {"values spanning lines, only the first tags count",
         "<MargemEsquerda>1\r\n0</MargemEsquerda><MargemEsquerda>9</MargemEsquerda>"
         "<ImpressoraPadrao>a<b>c</ImpressoraPadrao>",
         {"1\r\n0", "2", "a<b>c", "", ""}},
        {"missing keys: empty margins become 2, the rest stays empty", "<cfg.dat></cfg.dat>",
         {"2", "2", "", "", ""}},
        {"UTF-8 with a byte-order mark", "\xEF\xBB\xBF<CaminhoLogotipo>/ação.bmp</CaminhoLogotipo>",
         {"2", "2", "", "", QString::fromUtf8("/ação.bmp")}},
        {"Windows-1252 without a mark", "<CaminhoLogotipo>/a\xE7\xE3o.bmp</CaminhoLogotipo>",
         {"2", "2", "", "", QString::fromUtf8("/ação.bmp")}},
    };
    for (const auto &c : casos) {
        Janela j;
        j.Escrever(c.bytes);
        j.Abrir();
        EXPECT_EQ(j.Valores(), c.valores) << c.nome;
        // Loading rewrote the file; its last rewrite holds every loaded value, in the canonical order.
        if (j.Valores() != QStringList({"2", "2", "", "", ""}) || c.bytes.contains("<cfg.dat>")) {
            j.Abrir();
            EXPECT_EQ(j.Valores(), c.valores) << c.nome << " (reloaded)";
        }
    }
}

// A file that is not whole is kept beside as it was, and its line says what was taken from it and what took
// its default: a file cut short still gives everything before the cut; "redefinidas" only where nothing could
// be read.
TEST(Configuracoes, ADamagedFileIsKeptBesideAsBakAndItsLineSaysWhatWasRead)
{
    const QByteArray inteiro = kArquivoSemPadroes;
    // The whole file's first n lines, as a file cut short after its n-th line.
    const auto linhas = [&](int n) {
        qsizetype fim = 0;
        for (int i = 0; i < n; ++i)
            fim = inteiro.indexOf(kCrLf, fim) + kCrLf.size();
        return inteiro.left(fim);
    };
    const char *const semFim = "sem a marca final </cfg.dat>";
    struct Caso {
        const char *nome;
        QByteArray bytes;
        const char *motivo; // null: a whole file, nothing logged nor kept
        const char *lido;   // what the line says was read; null: nothing, "configurações redefinidas"
        QStringList valores;
    } casos[] = {
        {"empty", "", "vazio", nullptr, {"2", "2", "", "", ""}},
        {"garbage", QByteArray::fromHex("504b030414000000080000") + "lixo\xff", "sem a marca inicial <cfg.dat>",
         nullptr, {"2", "2", "", "", ""}},
        {"cut after the opening tag", linhas(1), semFim, nullptr, {"2", "2", "", "", ""}},
        {"cut after the left margin", linhas(2), semFim,
         "lidos do arquivo MargemEsquerda; com o valor padrão MargemDireita (2), ImpressoraPadrao (vazio), CaminhoLPT "
         "(vazio) e CaminhoLogotipo (vazio)",
         {"5", "2", "", "", ""}},
        {"cut after the right margin", linhas(3), semFim,
         "lidos do arquivo MargemEsquerda e MargemDireita; com o valor padrão ImpressoraPadrao (vazio), CaminhoLPT "
         "(vazio) e CaminhoLogotipo (vazio)",
         {"5", "4", "", "", ""}},
        {"cut after the printer", linhas(4), semFim,
         "lidos do arquivo MargemEsquerda, MargemDireita e ImpressoraPadrao; com o valor padrão CaminhoLPT (vazio) e "
         "CaminhoLogotipo (vazio)",
         {"5", "4", "VelnoriPDF", "", ""}},
        {"cut after the label port", linhas(5), semFim,
         "lidos do arquivo MargemEsquerda, MargemDireita, ImpressoraPadrao e CaminhoLPT; com o valor padrão "
         "CaminhoLogotipo (vazio)",
         {"5", "4", "VelnoriPDF", "TCP:127.0.0.1:9100", ""}},
        {"cut after the logo", linhas(6), semFim,
         "lidos do arquivo MargemEsquerda, MargemDireita, ImpressoraPadrao, CaminhoLPT e CaminhoLogotipo",
         {"5", "4", "VelnoriPDF", "TCP:127.0.0.1:9100", "/srv/logo.bmp"}},
        {"cut inside the printer's value", inteiro.left(inteiro.indexOf("</ImpressoraPadrao>") - 3), semFim,
         "lidos do arquivo MargemEsquerda e MargemDireita; com o valor padrão ImpressoraPadrao (vazio), CaminhoLPT "
         "(vazio) e CaminhoLogotipo (vazio)",
         {"5", "4", "", "", ""}},
        // Nothing to change in the edits, yet the file is written whole.
        {"cut short, every value the form's own",
         "<cfg.dat>\r\n  <CaminhoLPT>\\\\localhost\\l42</CaminhoLPT>\r\n", semFim,
         "lidos do arquivo CaminhoLPT; com o valor padrão MargemEsquerda (2), MargemDireita (2), ImpressoraPadrao "
         "(vazio) e CaminhoLogotipo (vazio)",
         {"2", "2", "", "\\\\localhost\\l42", ""}},
        {"no opening tag", inteiro.mid(linhas(1).size()), "sem a marca inicial <cfg.dat>",
         "lidos do arquivo MargemEsquerda, MargemDireita, ImpressoraPadrao, CaminhoLPT e CaminhoLogotipo",
         {"5", "4", "VelnoriPDF", "TCP:127.0.0.1:9100", "/srv/logo.bmp"}},
        {"whole, only the root tags", "<cfg.dat></cfg.dat>", nullptr, nullptr, {"2", "2", "", "", ""}},
        {"whole, a key missing",
         "<cfg.dat>\r\n  <ImpressoraPadrao>VelnoriPDF</ImpressoraPadrao>\r\n</cfg.dat>\r\n", nullptr, nullptr,
         {"2", "2", "VelnoriPDF", "", ""}},
        {"whole", inteiro, nullptr, nullptr, {"5", "4", "VelnoriPDF", "TCP:127.0.0.1:9100", "/srv/logo.bmp"}},
    };
    for (const auto &c : casos) {
        Janela j;
        j.Escrever(c.bytes);
        const QString bak = j.Arquivo() + ".bak";
        {
            QFile velho(bak); // a copy from an earlier start, replaced by a new one
            ASSERT_TRUE(velho.open(QIODevice::WriteOnly));
            velho.write("copia antiga");
        }
        j.Abrir();
        EXPECT_EQ(j.Valores(), c.valores) << c.nome;
        // What the jobs use.
        const TConfiguracoesAgente &usadas = j.w->Configuracoes;
        EXPECT_EQ(QStringList({usadas.MargemEsquerda, usadas.MargemDireita, usadas.ImpressoraPadrao, usadas.CaminhoLPT,
                               usadas.CaminhoLogotipo}),
                  c.valores)
            << c.nome;
        QFile copia(bak);
        ASSERT_TRUE(copia.open(QIODevice::ReadOnly)) << c.nome;
        const QStringList linhasLog = j.Log().filter("cfg.dat");
        if (!c.motivo) {
            EXPECT_EQ(linhasLog, QStringList()) << c.nome;
            EXPECT_EQ(copia.readAll(), "copia antiga") << c.nome;
            continue;
        }
        // The copy holds the old bytes: it was taken before loading rewrote the file.
        EXPECT_EQ(copia.readAll(), c.bytes) << c.nome;
        const QString linha =
            c.lido ? QString::fromUtf8("Arquivo de configurações %1 incompleto (%2): %3; o arquivo incompleto foi "
                                       "guardado em %1.bak")
                         .arg(j.Arquivo(), QString::fromUtf8(c.motivo), QString::fromUtf8(c.lido))
                   : QString::fromUtf8("Arquivo de configurações %1 ilegível (%2): configurações redefinidas; o "
                                       "arquivo ilegível foi guardado em %1.bak")
                         .arg(j.Arquivo(), QString::fromUtf8(c.motivo));
        EXPECT_EQ(linhasLog.join('\n').toStdString(), linha.toStdString()) << c.nome;
        // The file the agent wrote in its place is whole again, with the values read: the next start says nothing.
        j.Abrir();
        EXPECT_EQ(j.Log().filter("cfg.dat").size(), 1) << c.nome;
        EXPECT_EQ(j.Valores(), c.valores) << c.nome;
    }
}

// Without its copy beside it, the unreadable file is the only trace of what it held: start-up shows the defaults
// and logs why, but leaves the file as it was. A file that is not a plain file (a pipe) is never read, so
// start-up cannot wait on it.
TEST(Configuracoes, AnUnreadableFileWhoseCopyCannotBeKeptIsLeftAsItWas)
{
    const QByteArray lixo = "PK\x03\x04lixo\xff";
    struct Caso {
        const char *nome;
        std::function<void(const Janela &)> preparar;
        const char *motivo; // how the log line's reason starts
        QStringList valores;
    } casos[] = {
        {"the copy's name taken by a folder",
         [&](const Janela &j) {
             j.Escrever(lixo);
             ASSERT_TRUE(QDir().mkpath(j.Arquivo() + ".bak/antiga"));
         },
         "sem a marca inicial <cfg.dat>", {"2", "2", "", "", ""}},
        {"a pipe",
         [](const Janela &j) {
             ASSERT_TRUE(QDir().mkpath(j.pasta));
             ASSERT_EQ(mkfifo(QFile::encodeName(j.Arquivo()).constData(), 0600), 0);
         },
         "não é um arquivo comum", {"2", "2", "", "\\\\localhost\\l42", ""}},
        {"a folder",
         [](const Janela &j) { ASSERT_TRUE(QDir().mkpath(j.Arquivo() + "/dentro")); },
         "não pôde ser aberto", {"2", "2", "", "\\\\localhost\\l42", ""}},
    };
    // What lies at the file's name: a plain file's bytes, or what else it is.
    const auto estado = [](const QString &arquivo) -> QByteArray {
        const QFileInfo i(arquivo);
        if (i.isDir())
            return "<folder>";
        if (!i.isFile())
            return i.exists() ? "<pipe>" : "<none>";
        QFile f(arquivo);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : "<unreadable>";
    };
    for (const auto &c : casos) {
        Janela j;
        c.preparar(j);
        const QByteArray antes = estado(j.Arquivo());
        // Whoever opens the pipe to read is let go at once (as when its writer closes it), so a start-up that
        // waits on it shows here as a failure, not as a test that never ends.
        std::atomic<bool> fim = false;
        std::atomic<int> esperas = 0;
        std::thread soltar([&] {
            const QByteArray nome = QFile::encodeName(j.Arquivo());
            while (!fim) {
                struct stat info {};
                if (::stat(nome.constData(), &info) == 0 && S_ISFIFO(info.st_mode)) {
                    // Opens only while a reader waits on the other end.
                    const int fd = ::open(nome.constData(), O_WRONLY | O_NONBLOCK);
                    if (fd >= 0) {
                        ++esperas;
                        ::close(fd);
                    }
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        });
        for (int inicio = 1; inicio <= 2; ++inicio) {
            j.Abrir();
            EXPECT_EQ(j.Valores(), c.valores) << c.nome;
            EXPECT_EQ(estado(j.Arquivo()), antes) << c.nome;
            // Every start says so again, as long as the file stays unreadable.
            const QStringList linhas = j.Log().filter("cfg.dat");
            EXPECT_EQ(linhas.size(), inicio) << c.nome << "\n" << linhas.join('\n').toStdString();
            if (linhas.isEmpty())
                continue;
            const QString inicioLinha =
                QString::fromUtf8("Arquivo de configurações %1 ilegível (%2").arg(j.Arquivo(), QString::fromUtf8(c.motivo));
            EXPECT_TRUE(linhas.last().startsWith(inicioLinha)) << c.nome << "\n" << linhas.last().toStdString();
            EXPECT_TRUE(linhas.last().contains(QString::fromUtf8("configurações redefinidas; não foi possível guardar "
                                                                 "uma cópia do arquivo ilegível")))
                << c.nome << "\n" << linhas.last().toStdString();
            EXPECT_TRUE(linhas.last().endsWith(
                QString::fromUtf8("; o arquivo fica como está até que uma configuração seja alterada")))
                << c.nome << "\n" << linhas.last().toStdString();
        }
        fim = true;
        soltar.join();
        EXPECT_EQ(esperas, 0) << c.nome << ": start-up waited on the pipe";
    }
}

TEST(Configuracoes, ConteudoTagTakesTheTextBetweenTheFirstTags)
{
    struct Caso {
        QString msg, tag, esperado;
    } casos[] = {
        {"<a>x</a>", "a", "x"},
        {"<a>x</a><a>y</a>", "a", "x"},
        {"<a>x", "a", ""},
        {"</a><a>x", "a", ""},
        {"", "a", ""},
        {"<ab>x</ab><a>y</a>", "a", "y"},
        {"<a></a>", "a", ""},
        // Without an opening tag the start is counted from position 0, as the format always did.
        {"abcdef</a>", "a", "cdef"},
        {"<Impressora>P</ImpressoraPadrao>", "Impressora", ""},
    };
    for (const auto &c : casos)
        EXPECT_EQ(TConfiguracoesAgente::ConteudoTag(c.msg, c.tag), c.esperado) << c.msg.toStdString();
}

TEST(Configuracoes, AFolderThatCannotBeCreatedFailsAndTheEditKeepsItsText)
{
    Janela j;
    QFile bloqueio(j.tmp.path() + "/arquivo");
    ASSERT_TRUE(bloqueio.open(QIODevice::WriteOnly));
    bloqueio.close();
    j.w->Caminho = j.tmp.path() + "/arquivo/sub/";
    try {
        j.w->GravaDados();
        FAIL();
    } catch (const Exception &e) {
        EXPECT_TRUE(e.Message().startsWith("Cannot create file \"" + j.w->Caminho + "cfg.dat\"")) << e.Message().toStdString();
    }
    // Through the change handler the error is shown, not thrown through the widget.
    {
        const SemCaixaQueEspera guarda;
        j.w->edtMargemEsquerda->setText("9");
    }
    const QStringList mostrado = CaixasDeErro(*j.w);
    ASSERT_EQ(mostrado.size(), 1);
    EXPECT_TRUE(mostrado[0].startsWith("Cannot create file")) << mostrado[0].toStdString();
    EXPECT_EQ(j.w->edtMargemEsquerda->text(), "9");
}

// Without a screen nobody can close the box a failed save would show, and the agent would stop there (at
// start-up too, where loading the edits saves): the daily log says it instead.
TEST(Configuracoes, WithoutAScreenAFailedSaveIsLoggedAndNothingWaits)
{
    Janela j;
    j.semTela = true;
    j.Abrir();
    QFile bloqueio(j.tmp.path() + "/arquivo");
    ASSERT_TRUE(bloqueio.open(QIODevice::WriteOnly));
    bloqueio.close();
    j.w->Caminho = j.tmp.path() + "/arquivo/sub/";
    // A box that opens anyway is counted and closed, so the old behaviour shows as a failure.
    int caixas = 0;
    QTimer vigia;
    QObject::connect(&vigia, &QTimer::timeout, [&] {
        if (QWidget *modal = QApplication::activeModalWidget()) {
            ++caixas;
            modal->close();
        }
    });
    vigia.start(10);
    j.w->edtMargemEsquerda->setText("9");
    EXPECT_EQ(caixas, 0);
    EXPECT_EQ(j.w->edtMargemEsquerda->text(), "9");
    EXPECT_EQ(j.w->Configuracoes.MargemEsquerda, "9");
    const QStringList linhas = j.Log().filter("Cannot create file");
    ASSERT_EQ(linhas.size(), 1) << j.Log().join('\n').toStdString();
    EXPECT_TRUE(linhas[0].startsWith(QString::fromUtf8("Erro ao gravar as configurações (o agente está sem tela e a "
                                                       "mensagem não foi exibida): Cannot create file \"") +
                                     j.w->Caminho + "cfg.dat\""))
        << linhas[0].toStdString();
}

namespace {

// The settings folder as a user who may not write it sees it: read-only, and this thread's file accesses made
// as an unprivileged user when the tests run as root, who writes anywhere. The temporary folder stays passable
// and its log folder writable for that user. Undone at the end.
class PastaSemEscrita
{
public:
    PastaSemEscrita(const QString &raiz, const QString &pasta) : m_pasta(pasta)
    {
        const auto todos = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                           QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther |
                           QFileDevice::ExeOther;
        QFile::setPermissions(raiz, todos);
        QDir().mkpath(raiz + "/log");
        QFile::setPermissions(raiz + "/log", todos | QFileDevice::WriteGroup | QFileDevice::WriteOther);
        QFile::setPermissions(pasta, todos & ~QFileDevice::WriteOwner);
        if (::geteuid() == 0)
            ::setfsuid(65534);
    }
    ~PastaSemEscrita()
    {
        if (::geteuid() == 0)
            ::setfsuid(0);
        QFile::setPermissions(m_pasta, QFile::permissions(m_pasta) | QFileDevice::WriteOwner);
    }

private:
    QString m_pasta;
};

} // namespace

// A settings folder the user cannot write, found at start-up: the file's values are used, and loading them
// saves once, so the failure is told once (in a box on a screen, in the daily log without one).
TEST(Configuracoes, AtStartUpAFolderThatCannotBeWrittenFailsOnce)
{
    const QByteArray arquivo = kArquivoSemPadroes;
    for (const bool semTela : {true, false}) {
        SCOPED_TRACE(semTela ? "without a screen" : "on a screen");
        Janela j;
        j.semTela = semTela;
        j.Escrever(arquivo);
        {
            const PastaSemEscrita trava(j.tmp.path(), j.pasta);
            ASSERT_FALSE(QFile(j.pasta + "teste").open(QIODevice::WriteOnly)) << "the folder can still be written";
            const SemCaixaQueEspera guarda;
            j.Abrir();
        }
        const QStringList caixas = CaixasDeErro(*j.w);
        EXPECT_EQ(j.Valores(), QStringList({"5", "4", "VelnoriPDF", "TCP:127.0.0.1:9100", "/srv/logo.bmp"}));
        EXPECT_EQ(j.w->Configuracoes.ImpressoraPadrao, "VelnoriPDF");
        EXPECT_EQ(j.Bytes(), arquivo);
        const QStringList linhas = j.Log().filter("Erro ao gravar");
        EXPECT_EQ(linhas.size(), semTela ? 1 : 0) << j.Log().join('\n').toStdString();
        EXPECT_EQ(caixas.size(), semTela ? 0 : 1) << caixas.join('\n').toStdString();
        const QString erro = QString("Cannot create file \"%1\"").arg(j.Arquivo());
        for (const QString &texto : linhas + caixas)
            EXPECT_TRUE(texto.contains(erro)) << texto.toStdString();
    }
}

TEST(Configuracoes, TabLayoutCaptionsAndTabOrder)
{
    Janela j;
    j.w->PageControl->setCurrentWidget(j.w->TabConfig);
    j.w->show();
    QApplication::processEvents();
    struct Caso {
        TQzEdit *edit;
        const char *legenda;
    } casos[] = {
        {j.w->edtImpressoraDefinida, "Impressora padrão NFC-e"},
        {j.w->edtMargemEsquerda, "Margem esquerda"},
        {j.w->edtMargemDireita, "Margem direita"},
        {j.w->edtCaminhoUsbImpressoraEtiqueta,
         "Caminho para LPT1 (\\\\nome_do_computador\\nome_do_mapeamento_impressora)"},
        {j.w->edtCaminhoLogotipo, "Caminho LogoMarca da Empresa "},
    };
    for (const auto &c : casos) {
        EXPECT_EQ(c.edit->parentWidget(), j.w->TabConfig);
        EXPECT_EQ(c.edit->LabelCaption(), QString::fromUtf8(c.legenda));
        const QLabel *l = c.edit->Label();
        EXPECT_EQ(l->x(), c.edit->x()) << c.legenda;
        EXPECT_EQ(l->geometry().bottom() + 1 + 3, c.edit->y()) << c.legenda;
    }
    EXPECT_EQ(j.w->edtMargemEsquerda->geometry(), QRect(23, 70, 95, 21));
    EXPECT_EQ(j.w->edtMargemDireita->geometry(), QRect(131, 70, 80, 21));
    EXPECT_EQ(j.w->edtCaminhoLogotipo->geometry(), QRect(15, 203, 556, 26));
    EXPECT_EQ(j.w->edtCaminhoUsbImpressoraEtiqueta->geometry().topLeft(), QPoint(3, 123));
    EXPECT_EQ(j.w->edtImpressoraDefinida->geometry(), QRect(15, 20, j.w->TabConfig->width() - 30, 24));
    EXPECT_EQ(j.w->edtMargemEsquerda->DataType(), dtInteger);
    EXPECT_EQ(j.w->edtMargemEsquerda->Alignment(), Qt::AlignRight);
    EXPECT_TRUE(j.w->edtImpressoraDefinida->isReadOnly());
    EXPECT_EQ(j.w->QzLabel2->text(), "Somente se a impressora estiver conectada na porta USB");
    EXPECT_EQ(j.w->QzLabel2->pos(), QPoint(3, 156));

    // Anchored edits follow the tab's width.
    const int abaAntes = j.w->TabConfig->width();
    const int antes = j.w->edtCaminhoUsbImpressoraEtiqueta->width();
    j.w->resize(j.w->width() + 100, j.w->height());
    QApplication::processEvents();
    const int cresceu = j.w->TabConfig->width() - abaAntes;
    EXPECT_GT(cresceu, 0);
    EXPECT_EQ(j.w->edtCaminhoUsbImpressoraEtiqueta->width(), antes + cresceu);
    EXPECT_EQ(j.w->edtImpressoraDefinida->geometry(), QRect(15, 20, j.w->TabConfig->width() - 30, 24));

    QWidget *ordem[] = {j.w->edtImpressoraDefinida, j.w->edtMargemEsquerda, j.w->edtMargemDireita,
                        j.w->edtCaminhoUsbImpressoraEtiqueta, j.w->edtCaminhoLogotipo};
    for (int i = 0; i + 1 < 5; ++i) {
        QWidget *proximo = ordem[i]->nextInFocusChain();
        while (!(proximo->focusPolicy() & Qt::TabFocus))
            proximo = proximo->nextInFocusChain(); // captions and buttons take no focus
        EXPECT_EQ(proximo, ordem[i + 1]) << i;
    }
}

TEST(Configuracoes, LabelPortButtonShowsTheFiveLineNote)
{
    Janela j;
    QString texto;
    AnswerModal([&](QWidget *w) {
        auto *box = qobject_cast<QMessageBox *>(w);
        ASSERT_NE(box, nullptr);
        texto = box->text();
        box->button(QMessageBox::Ok)->click();
    });
    ASSERT_TRUE(ClicarEResponder(j.w->edtCaminhoUsbImpressoraEtiqueta));
    EXPECT_EQ(texto, QString::fromUtf8("O sistema gera três arquivos temporários na pasta C:\\\n"
                                       "Etiqueta.txt \n"
                                       "Use_usb.bat \n"
                                       "Printlbl.bat \n"
                                       "Esses arquivos de configurações poderão ser removidos manualmente, pois o "
                                       "sistema criará novos arquivos quando enviar uma nova impressão."));
}

TEST(Configuracoes, LogoChooser)
{
    Janela j;
    const QString logo = j.tmp.path() + "/logo.bmp";
    QFile(logo).open(QIODevice::WriteOnly);
    QStringList filtros;
    QString titulo, pasta;
    AnswerModal([&](QWidget *w) {
        auto *dlg = qobject_cast<QFileDialog *>(w);
        ASSERT_NE(dlg, nullptr);
        titulo = dlg->windowTitle();
        filtros = dlg->nameFilters();
        pasta = dlg->directory().absolutePath();
        // The file name typed as a user would: selecting it in the list would wait for the folder listing.
        auto *nome = dlg->findChild<QLineEdit *>("fileNameEdit");
        ASSERT_NE(nome, nullptr);
        nome->setText(logo);
        static_cast<QDialog *>(dlg)->accept();
    });
    ASSERT_TRUE(ClicarEResponder(j.w->edtCaminhoLogotipo));
    EXPECT_EQ(titulo, "Selecione o Logo");
    EXPECT_EQ(filtros, QStringList({"Arquivos BMP (*.bmp)", "Todos os Arquivos (*.*)"}));
    EXPECT_EQ(pasta, QDir(QCoreApplication::applicationDirPath()).absolutePath());
    EXPECT_EQ(j.w->edtCaminhoLogotipo->text(), logo);
    EXPECT_TRUE(j.Bytes().contains(("<CaminhoLogotipo>" + logo + "</CaminhoLogotipo>").toUtf8()));

    AnswerModal([](QWidget *w) { qobject_cast<QDialog *>(w)->reject(); });
    ASSERT_TRUE(ClicarEResponder(j.w->edtCaminhoLogotipo));
    EXPECT_EQ(j.w->edtCaminhoLogotipo->text(), logo);
}

namespace {

// What the chooser's printer list showed: its title, its printers in order and the one marked on opening.
struct ListaVista
{
    QString titulo;
    QStringList nomes;
    QString marcada;
};

// Answers the choice dialog with an item, then (when `impressora` is not null) the printer list, choosing that
// printer when it is not empty, cancelling otherwise; what the list showed goes to `vista` when given.
void ResponderEscolha(int item, const QString *impressora, ListaVista *vista = nullptr)
{
    AnswerModal([=](QWidget *dlg) {
        EXPECT_EQ(dlg->windowTitle(), "Escolha impressora para imprimir direto");
        const auto radios = dlg->findChildren<QRadioButton *>();
        ASSERT_EQ(radios.size(), 2);
        EXPECT_EQ(radios[0]->text(), "Definir uma impressora");
        EXPECT_EQ(radios[1]->text(), QString::fromUtf8("Não definir impressora"));
        EXPECT_TRUE(radios[0]->isChecked());
        radios[item]->setChecked(true);
        if (impressora) {
            const QString nome = *impressora;
            AnswerModal([nome, vista](QWidget *lista) {
                ListaVista v;
                v.titulo = lista->windowTitle();
                const auto impressoras = lista->findChildren<QRadioButton *>();
                for (const QRadioButton *r : impressoras) {
                    v.nomes << r->text();
                    if (r->isChecked())
                        v.marcada = r->text();
                }
                if (vista)
                    *vista = v;
                EXPECT_EQ(v.titulo, "Escolha a impressora");
                if (nome.isEmpty()) {
                    lista->findChild<QPushButton *>("Cancel")->click();
                    return;
                }
                const int i = v.nomes.indexOf(nome);
                ASSERT_GE(i, 0) << nome.toStdString() << " not in " << v.nomes.join(", ").toStdString();
                impressoras[i]->setChecked(true);
                lista->findChild<QPushButton *>("OK")->click();
            });
        }
        dlg->findChild<QPushButton *>("OK")->click();
    });
}

} // namespace

// Runs in a child process whose CUPS user settings (HOME) are a temporary folder, so making a printer the
// default touches nobody else's session.
TEST(ConfiguracoesCups, ChildProcess)
{
    if (qEnvironmentVariableIsEmpty("VELNORI_CUPS_CHILD"))
        GTEST_SKIP() << "runs only as the child of ConfiguracoesCups.PrinterChooser";
    const QString antes = ImpressorasCups().Padrao;
    ASSERT_EQ(antes, "VelnoriPDF"); // made the default by the parent, in this HOME
    Janela j;

    // "Não definir impressora" empties the edit and saves it.
    j.w->edtImpressoraDefinida->setText("Antiga");
    ResponderEscolha(1, nullptr);
    ASSERT_TRUE(ClicarEResponder(j.w->edtImpressoraDefinida));
    EXPECT_EQ(j.w->edtImpressoraDefinida->text(), "");
    EXPECT_TRUE(j.Bytes().contains("<ImpressoraPadrao></ImpressoraPadrao>"));

    // The list offers the queues with the session's default marked; cancelling it shows the current printer and
    // leaves the default alone.
    const QString cancelar;
    ListaVista vista;
    ResponderEscolha(0, &cancelar, &vista);
    ASSERT_TRUE(ClicarEResponder(j.w->edtImpressoraDefinida));
    EXPECT_TRUE(vista.nomes.contains("VelnoriPDF") && vista.nomes.contains("VelnoriQzRaw"))
        << vista.nomes.join(", ").toStdString();
    EXPECT_EQ(vista.marcada, "VelnoriPDF");
    EXPECT_EQ(j.w->edtImpressoraDefinida->text(), "VelnoriPDF");
    EXPECT_EQ(ImpressorasCups().Padrao, "VelnoriPDF");

    // Choosing the other queue makes it the CUPS default and shows it.
    const QString outra = "VelnoriQzRaw";
    ResponderEscolha(0, &outra);
    ASSERT_TRUE(ClicarEResponder(j.w->edtImpressoraDefinida));
    EXPECT_EQ(j.w->edtImpressoraDefinida->text(), "VelnoriQzRaw");
    EXPECT_EQ(ImpressorasCups().Padrao, "VelnoriQzRaw");
    EXPECT_TRUE(j.Bytes().contains("<ImpressoraPadrao>VelnoriQzRaw</ImpressoraPadrao>"));
    // Another program of the same session sees the new default too.
    QProcess lpstat;
    lpstat.start("lpstat", {"-d"});
    ASSERT_TRUE(lpstat.waitForFinished(10000));
    EXPECT_TRUE(lpstat.readAllStandardOutput().contains("VelnoriQzRaw"));

    // An unknown printer is refused with its name.
    EXPECT_THROW(DefinirImpressoraPadrao("NaoExiste"), EPdvException);
    EXPECT_EQ(ImpressorasCups().Padrao, "VelnoriQzRaw");
}

namespace {

// Runs one test of this program in a child process whose CUPS user settings (HOME) are the temporary folder
// `home`, and expects it to pass.
void RodarFilho(const char *teste, const char *variavel, QProcessEnvironment env, const QString &home)
{
    ASSERT_TRUE(QDir().mkpath(home)); // lpoptions' file goes there
    env.insert("HOME", home);
    env.insert("XDG_CONFIG_HOME", home + "/.config");
    env.remove("LPDEST");
    env.remove("PRINTER");
    env.insert(variavel, "1");
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {QString("--gtest_filter=") + teste});
    const bool terminou = child.waitForFinished(60000);
    if (!terminou) {
        child.kill();
        child.waitForFinished(5000);
    }
    const QByteArray out = child.readAll();
    ASSERT_TRUE(terminou) << out.toStdString();
    EXPECT_EQ(child.exitCode(), 0) << out.toStdString();
    EXPECT_TRUE(out.contains("[  PASSED  ] 1 test")) << out.toStdString();
}

// The start of the print service's line for the scheduler this process was given.
QString LinhaServicoQueNaoResponde()
{
    return QString::fromUtf8("O serviço de impressão (CUPS) em ") + qEnvironmentVariable("CUPS_SERVER") +
           QString::fromUtf8(" não responde: ");
}

// Opens the printer chooser on "Definir uma impressora" and, when `escolher` is given, chooses that printer from
// the list, which must then open; the chooser must fail within seconds, the window answering meanwhile, with a
// single error box that starts with `caixa` (a list opened where it should not would be left open and fail the
// click). The printer setting, the settings file and the CUPS default stay as they were.
void EsperarEscolhaQueFalha(const QString &caixa, const QString *escolher = nullptr)
{
    Janela j;
    j.w->edtImpressoraDefinida->setText("VelnoriBeta");
    const QByteArray antes = j.Bytes();
    ListaVista vista;
    ResponderEscolha(0, escolher, &vista);
    // The window's timer ticks at its pace meanwhile; Qt's own lookups of the queues would hold it for a minute
    // at each read.
    QElapsedTimer relogio;
    relogio.start();
    qint64 ultima = 0, maiorIntervalo = 0;
    QTimer batida;
    QObject::connect(&batida, &QTimer::timeout, [&] {
        maiorIntervalo = qMax(maiorIntervalo, relogio.elapsed() - ultima);
        ultima = relogio.elapsed();
    });
    batida.start(50);
    ASSERT_TRUE(ClicarEResponder(j.w->edtImpressoraDefinida)) << "a dialog was left open";
    EXPECT_LT(relogio.elapsed(), 20000);
    EXPECT_LT(maiorIntervalo, 2000) << "the window stopped answering";
    EXPECT_EQ(vista.titulo, escolher ? "Escolha a impressora" : "") << "the list opened, or did not";
    const QStringList caixas = CaixasDeErro(*j.w);
    ASSERT_EQ(caixas.size(), 1) << caixas.join('\n').toStdString();
    EXPECT_TRUE(caixas[0].startsWith(caixa)) << caixas[0].toStdString();
    EXPECT_EQ(j.w->edtImpressoraDefinida->text(), "VelnoriBeta");
    EXPECT_EQ(j.Bytes(), antes);
    EXPECT_FALSE(QFile::exists(qEnvironmentVariable("HOME") + "/.cups/lpoptions")) << "a default was saved";
}

// Runs one test of this program in a child whose CUPS is a scheduler of the test's own with these queues and no
// default destination; the rest of its environment is `base`.
void RodarComAgendadorProprio(const char *teste, const char *variavel, const QStringList &filas,
                              const QProcessEnvironment &base = QProcessEnvironment::systemEnvironment())
{
    if (CupsdProprio::Executavel().isEmpty())
        GTEST_SKIP() << "cupsd not installed";
    QTemporaryDir tmp;
    CupsdProprio agendador(tmp.path() + "/cups");
    ASSERT_FALSE(agendador.Socket().isEmpty()) << agendador.Erro().toStdString();
    for (const QString &fila : filas)
        ASSERT_TRUE(agendador.Lpadmin({"-p", fila, "-E", "-v", "socket://127.0.0.1:9"})) << fila.toStdString();
    RodarFilho(teste, variavel, agendador.Ambiente(base), tmp.path() + "/home");
}

} // namespace

TEST(ConfiguracoesCups, PrinterChooser)
{
    // Two real queues on the test CUPS (scripts/test-services.sh); created here when missing.
    for (const char *fila : {"VelnoriPDF", "VelnoriQzRaw"}) {
        if (QProcess::execute("lpstat", {"-p", fila}) != 0)
            QProcess::execute("lpadmin", {"-p", fila, "-E", "-v", "socket://127.0.0.1:9"});
        ASSERT_EQ(QProcess::execute("lpstat", {"-p", fila}), 0) << fila << " is not a CUPS queue";
    }
    QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home.path());
    env.remove("LPDEST");
    env.remove("PRINTER");
    QProcess lpoptions;
    lpoptions.setProcessEnvironment(env);
    lpoptions.start("lpoptions", {"-d", "VelnoriPDF"});
    ASSERT_TRUE(lpoptions.waitForFinished(10000));
    ASSERT_EQ(lpoptions.exitCode(), 0);
    RodarFilho("ConfiguracoesCups.ChildProcess", "VELNORI_CUPS_CHILD", env, home.path());
    // Again from the same default, in a HOME of its own.
    QTemporaryDir home2;
    env.insert("HOME", home2.path());
    lpoptions.setProcessEnvironment(env);
    lpoptions.start("lpoptions", {"-d", "VelnoriPDF"});
    ASSERT_TRUE(lpoptions.waitForFinished(10000));
    ASSERT_EQ(lpoptions.exitCode(), 0);
    RodarFilho("ConfiguracoesCups.ChooserDuringALabelJobChildProcess", "VELNORI_CUPS_ETIQUETAS", env, home2.path());
}

// Runs in a child whose CUPS user settings are a temporary folder whose default is VelnoriPDF (PrinterChooser).
// The chooser opened during a label job that pauses between its rows, on a virtual screen: whatever a person
// opens or clicks from it, the rows keep their pace, and the printer chosen meanwhile becomes the setting and the
// CUPS default.
TEST(ConfiguracoesCups, ChooserDuringALabelJobChildProcess)
{
    if (qEnvironmentVariableIsEmpty("VELNORI_CUPS_ETIQUETAS"))
        GTEST_SKIP() << "runs only as the child of ConfiguracoesCups.PrinterChooser";
    constexpr int kLinhas = 14;
    constexpr int kPausaMs = 300;
    Janela j;
    LeitorLog::QuietTimers(*j.w);
    j.w->show();
    EtiquetasPausadas trabalho(*j.w, kPausaMs);

    // A window that runs a modal loop of its own holds the job until it is closed: any such window is closed
    // after a while, so the job ends, late.
    QPointer<QWidget> lista;
    QTimer fecharOutras;
    QObject::connect(&fecharOutras, &QTimer::timeout, [&lista] {
        QWidget *modal = QApplication::activeModalWidget();
        if (modal && modal != lista) {
            ADD_FAILURE() << "a window opened from the printer list: " << modal->metaObject()->className();
            modal->close();
        }
    });

    ListaVista vista;
    QStringList clicados;
    qint64 escolhida = -1;
    QTimer::singleShot(1000, j.w.get(), [&] {
        AnswerModal([&](QWidget *escolha) {
            AnswerModal([&](QWidget *dlg) {
                lista = dlg;
                vista.titulo = dlg->windowTitle();
                for (const QRadioButton *r : dlg->findChildren<QRadioButton *>()) {
                    vista.nomes << r->text();
                    if (r->isChecked())
                        vista.marcada = r->text();
                }
                fecharOutras.start(3000);
                // Every button of it but OK and Cancel, as a curious person would.
                for (QAbstractButton *b : dlg->findChildren<QAbstractButton *>()) {
                    const auto *caixa = qobject_cast<QDialogButtonBox *>(b->parentWidget());
                    const bool confirma = b->objectName() == "OK" || b->objectName() == "Cancel" ||
                                          (caixa && (caixa->buttonRole(b) == QDialogButtonBox::AcceptRole ||
                                                     caixa->buttonRole(b) == QDialogButtonBox::RejectRole));
                    if (confirma || !b->isVisible() || !b->isEnabled())
                        continue;
                    clicados << b->text();
                    b->click();
                }
                QTimer::singleShot(1000, dlg, [&, dlg] {
                    for (QRadioButton *r : dlg->findChildren<QRadioButton *>())
                        if (r->text() == "VelnoriQzRaw")
                            r->setChecked(true);
                    escolhida = trabalho.Relogio().elapsed();
                    if (QPushButton *ok = dlg->findChild<QPushButton *>("OK"))
                        ok->click();
                    else
                        qobject_cast<QDialog *>(dlg)->accept();
                });
            });
            escolha->findChild<QPushButton *>("OK")->click();
        });
        j.w->edtImpressoraDefinida->Button()->click();
    });

    const qint64 fim = trabalho.Rodar(kLinhas);
    fecharOutras.stop();

    trabalho.EsperarRitmo("; clicked: " + clicados.join(", ").toStdString());
    EXPECT_LT(fim, kLinhas * kPausaMs + 3000);
    ASSERT_GT(escolhida, 0) << "the printer list never opened";
    EXPECT_LT(escolhida, fim) << "chosen only after the job";
    EXPECT_EQ(vista.titulo, "Escolha a impressora");
    EXPECT_TRUE(vista.nomes.contains("VelnoriPDF") && vista.nomes.contains("VelnoriQzRaw"))
        << vista.nomes.join(", ").toStdString();
    EXPECT_EQ(vista.marcada, "VelnoriPDF");
    EXPECT_EQ(j.w->edtImpressoraDefinida->text(), "VelnoriQzRaw");
    EXPECT_EQ(ImpressorasCups().Padrao, "VelnoriQzRaw");
    EXPECT_TRUE(j.Bytes().contains("<ImpressoraPadrao>VelnoriQzRaw</ImpressoraPadrao>"));
    EXPECT_TRUE(CaixasDeErro(*j.w).isEmpty()) << CaixasDeErro(*j.w).join('\n').toStdString();
}

// Runs in a child whose CUPS is a scheduler of the test's own with two queues and no default destination.
TEST(ConfiguracoesCups, WithoutADefaultChildProcess)
{
    if (qEnvironmentVariableIsEmpty("VELNORI_CUPS_SEM_PADRAO"))
        GTEST_SKIP() << "runs only as the child of ConfiguracoesCups.WithoutADefaultPrinter";
    ASSERT_EQ(ImpressorasCups().Padrao, "");
    Janela j;
    j.w->edtImpressoraDefinida->setText("VelnoriBeta");
    const QByteArray antes = j.Bytes();

    // Without a default the list marks the printer chosen before; cancelling it keeps that printer.
    const QString cancelar;
    ListaVista vista;
    ResponderEscolha(0, &cancelar, &vista);
    ASSERT_TRUE(ClicarEResponder(j.w->edtImpressoraDefinida));
    EXPECT_EQ(vista.nomes, QStringList({"VelnoriAlfa", "VelnoriBeta"}));
    EXPECT_EQ(vista.marcada, "VelnoriBeta");
    EXPECT_EQ(j.w->edtImpressoraDefinida->text(), "VelnoriBeta");
    EXPECT_EQ(j.Bytes(), antes);
    EXPECT_EQ(ImpressorasCups().Padrao, "");

    // A queue installed while the agent runs is offered at the next opening, and is chosen as any other.
    const QString nova = QString("VelnoriNova%1").arg(QCoreApplication::applicationPid());
    ASSERT_EQ(QProcess::execute("lpadmin", {"-p", nova, "-E", "-v", "socket://127.0.0.1:9"}), 0);
    ResponderEscolha(0, &nova);
    ASSERT_TRUE(ClicarEResponder(j.w->edtImpressoraDefinida));
    EXPECT_EQ(j.w->edtImpressoraDefinida->text(), nova);
    EXPECT_EQ(ImpressorasCups().Padrao, nova);
    EXPECT_TRUE(j.Bytes().contains(("<ImpressoraPadrao>" + nova + "</ImpressoraPadrao>").toUtf8()));

    // Now that there is a default, cancelling shows it, as on a machine that always had one.
    j.w->edtImpressoraDefinida->setText("VelnoriBeta");
    ResponderEscolha(0, &cancelar);
    ASSERT_TRUE(ClicarEResponder(j.w->edtImpressoraDefinida));
    EXPECT_EQ(j.w->edtImpressoraDefinida->text(), nova);

    // An instance of a queue is offered and chosen by the name Qt's printer lookup knows it by, which is the name
    // the print path looks the receipt printer up by.
    const QString instancia = "VelnoriAlfa/rascunho";
    ASSERT_EQ(QProcess::execute("lpoptions", {"-p", instancia, "-o", "copies=2"}), 0);
    ResponderEscolha(0, &instancia, &vista);
    ASSERT_TRUE(ClicarEResponder(j.w->edtImpressoraDefinida));
    EXPECT_EQ(vista.nomes, QPrinterInfo::availablePrinterNames());
    EXPECT_TRUE(vista.nomes.contains(instancia)) << vista.nomes.join(", ").toStdString();
    EXPECT_EQ(vista.marcada, nova);
    EXPECT_EQ(j.w->edtImpressoraDefinida->text(), instancia);
    EXPECT_EQ(ImpressorasCups().Padrao, instancia);
    EXPECT_EQ(QPrinterInfo::defaultPrinterName(), instancia);
    EXPECT_TRUE(CaixasDeErro(*j.w).isEmpty()) << CaixasDeErro(*j.w).join('\n').toStdString();
    EXPECT_EQ(QProcess::execute("lpadmin", {"-x", nova}), 0);
}

TEST(ConfiguracoesCups, WithoutADefaultPrinter)
{
    RodarComAgendadorProprio("ConfiguracoesCups.WithoutADefaultChildProcess", "VELNORI_CUPS_SEM_PADRAO",
                             {"VelnoriBeta", "VelnoriAlfa"});
}

// Runs in a child whose CUPS is a scheduler of the test's own with 40 queues and no default destination, on a
// virtual screen of 1024 x 768 (ConfiguracoesCups.PrinterChooserWithManyPrinters).
TEST(ConfiguracoesCups, ManyPrintersChildProcess)
{
    if (qEnvironmentVariableIsEmpty("VELNORI_CUPS_MUITAS"))
        GTEST_SKIP() << "runs only as the child of ConfiguracoesCups.PrinterChooserWithManyPrinters";
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    ASSERT_EQ(area.size(), QSize(1024, 768)) << "not the screen the parent set";
    Janela j;
    j.w->show();
    const QString escolhida = "VelnoriFila37";

    // Both dialogs within the screen, as wide as their items make them and their OK and Cancel on the screen; the
    // printer is chosen with the arrows and OK clicked where it is, as a person would.
    QStringList nomes, titulos;
    const auto verificar = [&](QWidget *dlg) {
        titulos << dlg->windowTitle();
        EXPECT_EQ(dlg->width(), LarguraDaEscolha(dlg));
        EXPECT_TRUE(area.contains(dlg->frameGeometry())) << dlg->frameGeometry().height() << " high";
        for (const char *nome : {"OK", "Cancel"}) {
            const QPushButton *b = dlg->findChild<QPushButton *>(nome);
            ASSERT_NE(b, nullptr) << nome;
            EXPECT_TRUE(area.contains(QRect(b->mapToGlobal(QPoint(0, 0)), b->size()))) << nome;
            EXPECT_EQ(b->visibleRegion(), QRegion(b->rect())) << nome << " cut by the dialog";
        }
    };
    AnswerModal([&](QWidget *escolha) {
        verificar(escolha);
        AnswerModal([&](QWidget *lista) {
            verificar(lista);
            const auto radios = lista->findChildren<QRadioButton *>();
            for (const QRadioButton *r : radios)
                nomes << r->text();
            const int alvo = nomes.indexOf(escolhida);
            ASSERT_GT(alvo, 0) << nomes.join(", ").toStdString();
            ASSERT_TRUE(radios[0]->isChecked()); // no default and no printer before: the first
            ASSERT_TRUE(QTest::qWaitForWindowActive(lista)); // where a person's keys go
            for (int i = 0; i < alvo; ++i)
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
            ASSERT_TRUE(radios[alvo]->isChecked());
            EXPECT_EQ(radios[alvo]->visibleRegion(), QRegion(radios[alvo]->rect())) << "the choice out of view";
            QTest::mouseClick(lista->findChild<QPushButton *>("OK"), Qt::LeftButton);
        });
        QTest::mouseClick(escolha->findChild<QPushButton *>("OK"), Qt::LeftButton);
    });
    ASSERT_TRUE(ClicarEResponder(j.w->edtImpressoraDefinida));
    EXPECT_EQ(titulos, QStringList({"Escolha impressora para imprimir direto", "Escolha a impressora"}));
    EXPECT_EQ(nomes.size(), 40);
    EXPECT_EQ(j.w->edtImpressoraDefinida->text(), escolhida);
    EXPECT_EQ(ImpressorasCups().Padrao, escolhida);
    EXPECT_TRUE(j.Bytes().contains(("<ImpressoraPadrao>" + escolhida + "</ImpressoraPadrao>").toUtf8()));
    EXPECT_TRUE(CaixasDeErro(*j.w).isEmpty()) << CaixasDeErro(*j.w).join('\n').toStdString();
}

// A site whose network printers are all shared to every machine: the chooser's list of 40 printers fits a
// 1024 x 768 screen with its OK and Cancel, and the printer chosen from it becomes the setting and the default.
TEST(ConfiguracoesCups, PrinterChooserWithManyPrinters)
{
    QTemporaryDir tmp;
    QFile config(tmp.path() + "/tela.json");
    ASSERT_TRUE(config.open(QIODevice::WriteOnly));
    config.write(R"({"screens": [{"name": "Tela", "x": 0, "y": 0, "width": 1024, "height": 768,
                  "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
    config.close();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen:configfile=" + config.fileName());
    QStringList filas;
    for (int i = 1; i <= 40; ++i)
        filas << QString("VelnoriFila%1").arg(i, 2, 10, QChar('0'));
    RodarComAgendadorProprio("ConfiguracoesCups.ManyPrintersChildProcess", "VELNORI_CUPS_MUITAS", filas, env);
}

// Runs in a child whose CUPS is a scheduler of the test's own without a single queue.
TEST(ConfiguracoesCups, WithoutAnyPrinterChildProcess)
{
    if (qEnvironmentVariableIsEmpty("VELNORI_CUPS_SEM_FILAS"))
        GTEST_SKIP() << "runs only as the child of ConfiguracoesCups.WithoutAnyPrinter";
    EsperarEscolhaQueFalha(QString::fromUtf8("Nenhuma impressora instalada no serviço de impressão (CUPS)"));
}

// With no printer at all the chooser says so instead of offering nothing to choose.
TEST(ConfiguracoesCups, WithoutAnyPrinter)
{
    RodarComAgendadorProprio("ConfiguracoesCups.WithoutAnyPrinterChildProcess", "VELNORI_CUPS_SEM_FILAS", {});
}

// Runs in a child whose CUPS scheduler takes the connection and never says a word.
TEST(ConfiguracoesCups, SilentSchedulerChildProcess)
{
    if (qEnvironmentVariableIsEmpty("VELNORI_CUPS_MUDO"))
        GTEST_SKIP() << "runs only as the child of ConfiguracoesCups.PrinterChooserWithASilentScheduler";
    EsperarEscolhaQueFalha(LinhaServicoQueNaoResponde());
}

// The printer chooser with a scheduler that does not answer: the print service is named within its few seconds,
// the window answering meanwhile, instead of the window stopping while the queues are asked for.
TEST(ConfiguracoesCups, PrinterChooserWithASilentScheduler)
{
    QTcpServer mudo; // its connections complete in the kernel; nothing here ever reads or answers them
    ASSERT_TRUE(mudo.listen(QHostAddress::LocalHost));
    QTemporaryDir tmp;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("CUPS_SERVER", QString("127.0.0.1:%1").arg(mudo.serverPort()));
    RodarFilho("ConfiguracoesCups.SilentSchedulerChildProcess", "VELNORI_CUPS_MUDO", env, tmp.path() + "/home");
}

// Runs in a child whose print service answers its first requests and then holds every other one
// (ConfiguracoesCups.PrinterChooserWithASchedulerThatStalls); VELNORI_CUPS_PARADO_AO says where the chooser meets
// the stall: "listar", reading the printers, or "salvar", saving the printer chosen as the default.
TEST(ConfiguracoesCups, StallingSchedulerChildProcess)
{
    if (qEnvironmentVariableIsEmpty("VELNORI_CUPS_PARADO"))
        GTEST_SKIP() << "runs only as the child of ConfiguracoesCups.PrinterChooserWithASchedulerThatStalls";
    const QString outra = "VelnoriQzRaw";
    EsperarEscolhaQueFalha(LinhaServicoQueNaoResponde(),
                           qEnvironmentVariable("VELNORI_CUPS_PARADO_AO") == "salvar" ? &outra : nullptr);
}

// The printer chooser with a print service that answers its first requests from the real scheduler and then
// holds every other one: the chooser fails with the print service's line within seconds, the window answering
// meanwhile, whether the stall comes while the printers are read or while the one chosen is saved as the default;
// the printer setting and the CUPS default stay as they were.
TEST(ConfiguracoesCups, PrinterChooserWithASchedulerThatStalls)
{
    struct
    {
        const char *ao;
        int responder; // requests answered before the stall
    } casos[] = {
        {"listar", 1},
        // Reading the printers takes two requests (the queues, the default); saving reads them again.
        {"salvar", 2},
    };
    for (const auto &c : casos) {
        SCOPED_TRACE(c.ao);
        // The relay asks its rule once per request, on its own thread.
        auto pedidos = std::make_shared<std::atomic<int>>(0);
        RelayCups servico([pedidos, n = c.responder](const RelayCups::TPedido &) { return ++*pedidos > n; });
        ASSERT_NE(servico.Port(), 0) << servico.Erro().toStdString();
        QTemporaryDir tmp;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("CUPS_SERVER", servico.Endereco());
        env.insert("VELNORI_CUPS_PARADO_AO", c.ao);
        RodarFilho("ConfiguracoesCups.StallingSchedulerChildProcess", "VELNORI_CUPS_PARADO", env, tmp.path() + "/home");
        EXPECT_EQ(servico.Passados(), c.responder);
        EXPECT_GT(servico.Segurados(), 0);
    }
}
