#pragma once

#include <QDateTime>
#include <QDeadlineTimer>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <functional>

// The agent's daily log: one file a day under a base folder, written from any thread of the agent (the main one,
// the command server's, the ones that take a stop signal) and by any agent that shares the folder. A log that
// cannot be written, whatever the reason (its folder not made, a full disk, no permission), is one case: the
// entry raises with the system's reason, and the agent tells it once on standard error. A log another program holds
// (its file's lock taken) is not one: an entry waits a fraction of a second for it (TQzLogFile::LockWaitMs), then is
// written without it.
namespace LogDoDia {

// The longest entry written whole, in characters and in bytes written; a longer one is written as its start and a
// note of its size.
inline constexpr qsizetype MaxEntrada = 64 * 1024;

// The day's file under PastaBase (ending in "/"): "Log/<year>/<short month>/Log<short date>.txt".
QString Caminho(const QString &PastaBase, const QDateTime &Quando);

// Appends one entry stamped Quando (bound by MaxEntrada), from any thread, making the day's folders when missing;
// raises EInOutError with the system's reason when it cannot (folder not made, disk full, no permission).
// NaVez: as TQzLogFile::Write's OnTurn.
void Gravar(const QString &PastaBase, const QString &Msg, const QDateTime &Quando = QDateTime::currentDateTime(),
            const std::function<bool()> &NaVez = {});

// The same, waiting at most EsperaMs for another thread of this process writing the log (one held in its write);
// false, without raising, when that did not end within it or the entry could not be written. Another process holding
// the file's lock does not make it false (see above).
bool GravarComPrazo(const QString &PastaBase, const QString &Msg, int EsperaMs, const std::function<bool()> &NaVez = {});

// Writes Linhas in order, each within Prazo (forever: as Gravar does, a failure told by AvisarNaoGravado); the first
// that is not written, and every one after it, goes to standard error instead, so that a line that names what the shop
// must send again is never lost without a word (the service's journal keeps standard error). False when any went
// there. Ainda, when given, is asked once, as the first line has its turn (or goes to standard error): false writes
// none of them (they are no longer this writer's; see TRegistroTrabalhos::TGravarNaVez).
bool GravarOuErroPadrao(const QString &PastaBase, const QStringList &Linhas, const QDeadlineTimer &Prazo,
                        const std::function<bool()> &Ainda = {});

// "Log do dia não gravado: <Erro>; ..." on standard error, once until an entry is written again (thread-safe).
void AvisarNaoGravado(const QString &Erro);

} // namespace LogDoDia
