#pragma once

#include "platform/PdvException.h"

#include <QString>

#include <functional>
#include <memory>
#include <vector>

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
    // The rows of the job: all of them, as its rehearsal laid them out, and those the printer took whole so far:
    // a row handed to the port counts once its last byte left this machine (TPdvDevice::BytesEntregues), not while
    // it waits in a connection's or a pipe's queue. Copies of the parameters share them, so one value of TParametros
    // serves one job; read on the job's thread (AoContarLinhas tells them to anyone else).
    struct TLinhas
    {
        int Total = 0;
        int Enviadas = 0;
        // Where each row handed to the port whole ends, in the port's bytes (TPdvDevice::BytesEnviados).
        std::vector<qint64> Fins;
    };
    std::shared_ptr<TLinhas> Linhas = std::make_shared<TLinhas>();
    // Told of the rows as they are counted: once the rehearsal has laid them all out (none sent yet), then as the
    // printer takes them (looked at as each row is handed to the port, and as the job ends early). None: nobody is
    // told.
    std::function<void(int Enviadas, int Total)> AoContarLinhas;
};

// A job ended early because the agent began to close: its first Enviadas rows of Total the printer took whole, none
// after them went (rows handed to the port still in this machine's queue are not among the Enviadas). The message is
// the daily log's line for it.
class EEtiquetasInterrompidas : public EEncerramento
{
public:
    EEtiquetasInterrompidas(int Enviadas, int Total);
    const int Enviadas;
    const int Total;
    // "<Enviadas> de <Total> linhas enviadas à impressora"
    static QString LinhasEnviadas(int Enviadas, int Total);
};

void EtiquetaArgoxEan13(const TParametros &P, const QString &DadosRecebidos);
void EtiquetaArgoxEan13_Modelo2(const TParametros &P, const QString &DadosRecebidos);
void OSEtiquetaArgox(const TParametros &P, const QString &DadosPrincipais);
void EtiquetaElginL42DTSemCodigoBarras(const TParametros &P, const QString &DadosRecebidos);
void EtiquetaElginL42DTComQRCodeLVT(const TParametros &P, const QString &DadosRecebidos);
void EtiquetaDinamica(const TParametros &P, const QString &DadosRecebidos);

} // namespace EtiquetasAgente
