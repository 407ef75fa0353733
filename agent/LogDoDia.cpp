#include "agent/LogDoDia.h"

#include "platform/PdvException.h"
#include "qz/QzDateTime.h"
#include "qz/QzLogFile.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <functional>
#include <optional>

#include <sys/stat.h>

namespace LogDoDia {

QString Caminho(const QString &PastaBase, const QDateTime &Quando)
{
    const QDate dia = Quando.date();
    const QString pasta = PastaBase + QStringLiteral("Log/") + QString::number(dia.year()) + QLatin1Char('/')
        + ShortMonthName(dia.month());
    // The regional short date, as the machine writes it.
    QString arquivo = QStringLiteral("Log") + QLocale().toString(dia, QLocale::ShortFormat) + QStringLiteral(".txt");
    arquivo.replace(QLatin1Char('/'), QLatin1Char('_'));
    return pasta + QLatin1Char('/') + arquivo;
}

namespace {

// A failure told on standard error and no entry written since: for the whole process, as every thread writes the
// same log.
std::atomic<bool> g_avisado{false};

// What an entry's text writes to the log beyond the stamp and line end of its first line: every further line
// gets the stamp's width of blanks and a line end of its own, so short lines write many times their length.
qsizetype BytesEscritos(const QString &msg, const QDateTime &Quando, qsizetype Base)
{
    return TQzLogFile::FormatEntry(msg, Quando).size() - Base;
}

// An entry past the bound keeps its start and says how long it was: one bad link or a huge parameter must not
// fill the till's disk, and a real invoice (5 to 70 KB) stays whole in nearly every case. The bound is on the
// characters kept and on the bytes they write.
QString EntradaLimitada(const QString &msg, const QDateTime &Quando)
{
    const qsizetype limite = MaxEntrada;
    // A line costs at most its characters and its blanks and line end (about 22 bytes): an entry clearly
    // within the bound is written as it is without being measured.
    const qsizetype quebras = msg.count(QLatin1Char('\n')) + msg.count(QLatin1Char('\r'));
    if (msg.size() + 32 * quebras <= limite)
        return msg;
    const qsizetype base = TQzLogFile::FormatEntry(QStringLiteral("x"), Quando).size() - 1;
    if (msg.size() <= limite && BytesEscritos(msg, Quando, base) <= limite)
        return msg;
    // The longest start within both bounds (what a start writes never shrinks as it grows).
    qsizetype dentro = 0;
    qsizetype fora = std::min(msg.size(), limite) + 1;
    while (fora - dentro > 1) {
        const qsizetype meio = dentro + (fora - dentro) / 2;
        if (BytesEscritos(msg.left(meio), Quando, base) <= limite)
            dentro = meio;
        else
            fora = meio;
    }
    qsizetype corte = dentro;
    if (corte > 0 && msg.at(corte - 1).isHighSurrogate())
        --corte;
    return msg.left(corte) + QStringLiteral("... (entrada cortada: %1 caracteres no total)").arg(msg.size());
}

// Makes the folder and whichever of its parents is missing. One that cannot be made (a full disk at the first
// entry of a month, no inodes left, a parent of another user's) fails the entry as a full disk does, with the
// system's reason: an entry is never dropped without a word.
void CriarPasta(const QString &Pasta)
{
    const QByteArray nome = QFile::encodeName(Pasta);
    struct stat st{};
    if (::stat(nome.constData(), &st) == 0 && S_ISDIR(st.st_mode))
        return;
    if (::mkdir(nome.constData(), 0777) == 0 || errno == EEXIST)
        return; // something else in the folder's place fails the file's open, with its reason
    int erro = errno;
    const QString pai = QFileInfo(Pasta).path();
    if (erro == ENOENT && pai != Pasta) {
        CriarPasta(pai);
        if (::mkdir(nome.constData(), 0777) == 0 || errno == EEXIST)
            return;
        erro = errno;
    }
    throw EInOutError(QStringLiteral("Não foi possível criar a pasta do log \"%1\": %2")
                          .arg(Pasta, QString::fromLocal8Bit(std::strerror(erro))));
}

} // namespace

void Gravar(const QString &PastaBase, const QString &Msg, const QDateTime &Quando, const std::function<bool()> &NaVez)
{
    const QString caminho = Caminho(PastaBase, Quando);
    CriarPasta(QFileInfo(caminho).path());
    TQzLogFile::ClassWrite(caminho, EntradaLimitada(Msg, Quando), Quando, NaVez);
    g_avisado = false;
}

bool GravarComPrazo(const QString &PastaBase, const QString &Msg, int EsperaMs, const std::function<bool()> &NaVez)
{
    try {
        const QDateTime quando = QDateTime::currentDateTime();
        const QString caminho = Caminho(PastaBase, quando);
        CriarPasta(QFileInfo(caminho).path());
        TQzLogFile log;
        log.FileName = caminho;
        if (!log.TryWrite(EntradaLimitada(Msg, quando), EsperaMs, quando, NaVez))
            return false;
        g_avisado = false;
        return true;
    } catch (...) {
        return false;
    }
}

bool GravarOuErroPadrao(const QString &PastaBase, const QStringList &Linhas, const QDeadlineTimer &Prazo,
                        const std::function<bool()> &Ainda)
{
    // Asked once, by whichever comes first: the first line's turn in the log, or its way to standard error.
    std::optional<bool> nossas;
    const std::function<bool()> naVez = [&] {
        if (!nossas)
            nossas = !Ainda || Ainda();
        return *nossas;
    };
    bool gravado = true;
    for (const QString &linha : Linhas) {
        if (gravado) {
            if (!Prazo.isForever()) {
                gravado = GravarComPrazo(PastaBase, linha, int(Prazo.remainingTime()), naVez);
            } else {
                try {
                    Gravar(PastaBase, linha, QDateTime::currentDateTime(), naVez);
                } catch (const std::exception &e) {
                    AvisarNaoGravado(QString::fromUtf8(e.what()));
                    gravado = false;
                }
            }
            if (nossas && !*nossas)
                return true;
            if (gravado)
                continue;
        }
        if (!naVez())
            return true;
        std::fprintf(stderr, "%s\n", linha.toLocal8Bit().constData());
    }
    return gravado;
}

// A full disk fails every line of a job: one notice on standard error until the log can be written again. What
// the shop sees meanwhile: a job under way goes on without its lines, but a command's first line must be written,
// so every new command is answered 500 until the log can be written again (on a full disk, until space is freed).
void AvisarNaoGravado(const QString &Erro)
{
    if (g_avisado.exchange(true))
        return;
    QString motivo = Erro;
    motivo.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    std::fprintf(stderr, "%s\n",
                 QStringLiteral("Log do dia não gravado: %1; um trabalho em andamento continua, e novos comandos são "
                                "recusados (500) até que o log volte a ser gravado (num disco cheio: até que haja espaço)")
                     .arg(motivo)
                     .toLocal8Bit()
                     .constData());
}

} // namespace LogDoDia
