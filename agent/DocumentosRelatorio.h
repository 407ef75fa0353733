#pragma once

#include "agent/ConfiguracoesAgente.h"

#include <QString>
#include <QStringList>

#include <memory>

class TClientDataSet;
class TImpressaoPendente;
class TRptReport;

// The report documents' fill routines, free of the window: each reads a command's JSON data into a fresh
// copy of its template and gives it back as a pending print, which owns that report and every table its
// pages read. Nothing is printed here; the caller queues the print. A routine that fails (a key missing
// from the main record, a picture that cannot be downloaded or loaded) raises and leaves nothing behind.
namespace DocumentosRelatorio {

// What the fill routines read besides the command's data.
struct TContexto
{
    TConfiguracoesAgente Configuracoes;
    // Longest silence of the QR picture's server once connected.
    int TempoLeituraImagemMs = 20000;
    // Longest time for the whole QR picture download, however steadily its bytes come.
    int TempoTotalImagemMs = 10000;
};

// A fresh copy of a template, read from its layout resource (":/reports/<name>.json").
std::shared_ptr<TRptReport> CarregarModelo(const QString &Nome);

// The print stamp of the documents: today as "dd/mm/yyyy", a blank, now as "hh:mm".
QString CarimboImpressao();

// Downloads CaminhoWeb + NomeArq into the file NomeArq of the current folder (replaced). An HTTP error
// answer leaves the file as it is; any other failure raises. A name that is not a plain picture file name
// is refused before anything is written or fetched.
void SalvarImagem(const QString &CaminhoWeb, const QString &NomeArq, int TempoLeituraMs, int TempoTotalMs);

std::unique_ptr<TImpressaoPendente> OSComprovante(const TContexto &C, const QString &DadosPrincipais,
                                                  const QString &DadosAcessorios);
std::unique_ptr<TImpressaoPendente> OSTermoGarantia(const TContexto &C, const QString &DadosPrincipais,
                                                    const QString &DadosServicos);
std::unique_ptr<TImpressaoPendente> VendaOrcamento(const TContexto &C, const QString &DadosRecebidos,
                                                   const QString &DadosProdutos, const QString &DadosNegociacao);
std::unique_ptr<TImpressaoPendente> Carne(const TContexto &C, const QString &DadosRecebidos,
                                          const QString &DadosProdutos, const QString &DadosReceber);
std::unique_ptr<TImpressaoPendente> EspelhoFaturamento(const TContexto &C, const QString &DadosRecebidos,
                                                       const QString &DadosProdutos, bool Condicional);
std::unique_ptr<TImpressaoPendente> ImprimirRecibo(const TContexto &C, const QString &DadosPrincipais);

// Fills the kitchen-order template from the first order of the table.
void PreencherComanda(TRptReport &r, TClientDataSet &Pedido, const QString &NomeFantasia);

// A configured printer gets the document directly, without a dialog; otherwise the preview opens, from
// which the user may print on any printer (it returns when the preview is closed). True when the document
// was sent to a printer: the configured one, or from the preview.
bool Imprimir(TRptReport &Modelo, const QString &Impressora);

} // namespace DocumentosRelatorio
