#include "agent/uPrincipal.h"

#include "platform/LinkFetch.h"

namespace {

using LabelJob = void (TWqPrincipal::*)(const QString &);

// The five label fetchers differ only in the job they run on the fetched text. The job runs within the
// attempt, so a label job that fails fetches the link again and runs from the start, as long as nothing of it
// reached the printer (it failed on its data, or its port could not be opened); once rows went, or one may have (a
// row the print service took whole and never confirmed), the attempts end there, with what went: the web application
// decides what to send again, rather than the same labels printing twice.
void FetchLabelLink(TWqPrincipal &window, const QString &Link, LabelJob job)
{
    const TRegistroTrabalhos::TId record = window.TrabalhoAtual();
    // Commands that arrive while the link is fetched (the window keeps answering) wait for the job.
    const TWqPrincipal::TTrabalhoEmAndamento running(window);
    LinkFetch::Options options;
    options.MaxAttempts = window.MaxTentativasLink;
    options.PauseMs = window.PausaTentativaLinkMs;
    options.AllAttemptsMs = window.TempoMaximoTentativasLinkMs;
    options.ConnectTimeoutMs = 2000;
    options.ReadTimeoutMs = 20000;
    options.FailurePrefix = QStringLiteral("Erro ao consultar: ");
    // Given up for the stop, the job printed nothing of what it was asked.
    options.OnClosing = [&window] { window.MarcarTrabalhoCortado(); };
    options.NoFurtherAttempt = [&window, record] { return window.Registro().NaoRepetir(record); };
    LinkFetch::FetchLink(
        Link, options, [&window](const QString &msg) { window.GravarLog(msg); },
        [&window, job](const QByteArray &, const QString &text) { (window.*job)(text); });
}

} // namespace

void TWqPrincipal::ImprimirEtiquetaArgoxEan13(const QString &Link)
{
    FetchLabelLink(*this, Link, &TWqPrincipal::EtiquetaArgoxEan13);
}

void TWqPrincipal::ImprimirEtiquetaArgoxEan13_Modelo2(const QString &Link)
{
    FetchLabelLink(*this, Link, &TWqPrincipal::EtiquetaArgoxEan13_Modelo2);
}

void TWqPrincipal::ImprimirEtiquetaElginL42DTSemCodigoBarras(const QString &Link)
{
    FetchLabelLink(*this, Link, &TWqPrincipal::EtiquetaElginL42DTSemCodigoBarras);
}

void TWqPrincipal::ImprimirEtiquetaElginL42DTComQRCodeLVT(const QString &Link)
{
    FetchLabelLink(*this, Link, &TWqPrincipal::EtiquetaElginL42DTComQRCodeLVT);
}

void TWqPrincipal::ImprimirEtiquetaDinamica(const QString &Link)
{
    FetchLabelLink(*this, Link, &TWqPrincipal::EtiquetaDinamica);
}
