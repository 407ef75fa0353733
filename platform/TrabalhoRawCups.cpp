#include "platform/TrabalhoRawCups.h"

#include "platform/PdvException.h"
#include "platform/ServicoImpressao.h"

#include <cups/cups.h>

void EnviarTrabalhoRawCups(const QString &Fila, const QByteArray &Titulo, const QByteArray &Documento,
                           const QByteArray &Dados,
                           const std::function<QString(const QString &Fila, const QString &Erro)> &Recusa)
{
    const TVigiaServicoImpressao vigia;
    ExigirServicoImpressao();
    QByteArray nome = Fila.toUtf8();
    if (nome.isEmpty()) {
        cups_dest_t *dests = nullptr;
        const int count = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
        if (cups_dest_t *d = cupsGetDest(nullptr, nullptr, count, dests))
            nome = QByteArray(d->name);
        cupsFreeDests(count, dests);
        vigia.Conferir();
    }
    // A scheduler that does not answer has no default destination and takes no job either: then the failure
    // names the print service instead of a printer.
    if (nome.isEmpty())
        throw EPdvException(MotivoFalhaImpressao(QStringLiteral("There is no default printer currently selected")));
    // What a call found is used only once the watch says none gave up.
    const auto falhar = [&](const QString &erro) {
        vigia.Conferir();
        throw EPdvException(MotivoFalhaImpressao(Recusa(QString::fromUtf8(nome), erro)));
    };
    const int job = cupsCreateJob(CUPS_HTTP_DEFAULT, nome.constData(), Titulo.constData(), 0, nullptr);
    if (job <= 0)
        falhar(QString::fromUtf8(cupsLastErrorString()));
    // A job left without its whole document, or refused it, is cancelled before the failure is told (the watch
    // cancels it on a connection of its own, and leaves one whose whole document the scheduler holds unanswered).
    const auto cancelar = [&](const QString &erro) {
        cupsCancelJob2(CUPS_HTTP_DEFAULT, nome.constData(), job, 0);
        falhar(erro);
    };
    if (cupsStartDocument(CUPS_HTTP_DEFAULT, nome.constData(), job, Documento.constData(), CUPS_FORMAT_RAW, 1) !=
        HTTP_STATUS_CONTINUE)
        cancelar(QString::fromUtf8(cupsLastErrorString()));
    // The stop during the wait for the scheduler's "100 Continue" sends no document.
    if (!vigia.Falha().isEmpty())
        cancelar({});
    if (cupsWriteRequestData(CUPS_HTTP_DEFAULT, Dados.constData(), size_t(Dados.size())) != HTTP_STATUS_CONTINUE)
        cancelar(QString::fromUtf8(cupsLastErrorString()));
    // A wait for the answer that gave up leaves libcups's last status as the job's creation left it: no answer is
    // never taken for the job's acceptance.
    if (cupsFinishDocument(CUPS_HTTP_DEFAULT, nome.constData()) > IPP_STATUS_OK_CONFLICTING || !vigia.Falha().isEmpty())
        cancelar(QString::fromUtf8(cupsLastErrorString()));
}
