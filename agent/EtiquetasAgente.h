#pragma once

#include "agent/RegistroTrabalhos.h"
#include "platform/PdvException.h"

#include <QString>

#include <functional>
#include <memory>

// The label jobs, free of the window: each creates, sets up, activates, uses, deactivates and frees its own
// label component and sends the labels to the port it is given. They own nothing beyond the call. A job opens its
// port first (a port that cannot be opened is what it reports, before its data is read) and is laid out whole
// before its first byte goes to the port, so one that fails on its data sends nothing. A job the stop cuts ends with
// EEncerramento: EEtiquetasInterrompidas before a row, the port's own when the stop finds it waiting on the port.
namespace EtiquetasAgente {

// What the label jobs read besides the command's data.
struct TParametros
{
    // The label printer port of the settings ("CaminhoLPT").
    QString Porta;
    // Pauses before each printed row or label (the printer takes its time).
    int PausaLinhaArgoxMs = 500;
    int PausaEtiquetaElginMs = 100;
    int PausaEtiquetaDinamicaMs = 100;
    // How a pause is waited: the agent's lets it answer meanwhile (no job runs inside one); none sleeps.
    std::function<void(int Ms)> Esperar;
    // Asked before each row goes to the port (a row: one print command of the label component; for the
    // single-column jobs, one label): true once the agent has begun to close. No further row goes then, and the
    // job ends with EEtiquetasInterrompidas, every row before it sent whole. None: never.
    std::function<bool()> Encerrando;
    // The job's record, where its rows are counted (TRegistroTrabalhos::TUnidade::Linhas): all of them, as its
    // rehearsal laid them out (none sent yet), then each row the printer took whole (TPdvDevice::BytesEntregues),
    // looked at as each row is handed over and as the job ends, not while it waits in a connection's or a pipe's
    // queue. The port takes rows no faster than the printer does, and the job ends only once the printer took its last
    // one; a job that ends early gives up what the printer had not taken, and a row of which bytes may still reach
    // it (what a pipe holds) counts as unconfirmed. What a stop, a forced end or a failure says the job printed is
    // read there. None: the job counts them on a record of its own, for as long as it runs,
    // for the message it ends with (EEtiquetasInterrompidas).
    std::shared_ptr<TRegistroTrabalhos> Registro;
    TRegistroTrabalhos::TId Trabalho = 0;
};

// A job ended early because the agent began to close: no row went after it, every row before it whole (what the
// printer had not taken within seconds is given up: not counted, or counted as unconfirmed when it may still reach
// the printer). The
// message, the daily log's line for it when no record of the agent names the job, is "Etiquetas interrompidas: o
// agente está sendo fechado" and its rows as the job's record counts them ("; 2 de 10 linhas enviadas à
// impressora").
class EEtiquetasInterrompidas : public EEncerramento
{
public:
    explicit EEtiquetasInterrompidas(const QString &Progresso);
};

void EtiquetaArgoxEan13(const TParametros &P, const QString &DadosRecebidos);
void EtiquetaArgoxEan13_Modelo2(const TParametros &P, const QString &DadosRecebidos);
void OSEtiquetaArgox(const TParametros &P, const QString &DadosPrincipais);
void EtiquetaElginL42DTSemCodigoBarras(const TParametros &P, const QString &DadosRecebidos);
void EtiquetaElginL42DTComQRCodeLVT(const TParametros &P, const QString &DadosRecebidos);
void EtiquetaDinamica(const TParametros &P, const QString &DadosRecebidos);

} // namespace EtiquetasAgente
