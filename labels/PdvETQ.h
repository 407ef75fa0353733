#pragma once

#include "labels/PdvETQClass.h"
#include "platform/PdvDevice.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <memory>

class QIODevice;

// The commands of one print job: one item per command or block of commands; empty items are ignored.
class TPdvETQCmdList
{
public:
    // Appends a command; an empty one is not added and gives -1, otherwise its position.
    int Add(const QByteArray &cmd);
    // Inserts a command at `index` (0 to Count); an empty one is not added.
    void Insert(int index, const QByteArray &cmd);
    int Count() const { return int(m_itens.size()); }
    const QByteArray &Items(int index) const { return m_itens.at(index); }
    void Clear() { m_itens.clear(); }
    // Every item followed by CR LF, the last one included.
    QByteArray Text() const;

private:
    QList<QByteArray> m_itens;
};

// The log hook: receives each log entry; setting Tratado keeps it from the log file.
using TPdvGravarLog = std::function<void(const QString &ALogLine, bool &Tratado)>;

// The label printer component: a language (Modelo), a port (Porta), the print settings, and the label
// flow that turns placements into one command stream per print job, sent raw to the printer.
class TPdvETQ
{
public:
    TPdvETQ();
    ~TPdvETQ();
    TPdvETQ(const TPdvETQ &) = delete;
    TPdvETQ &operator=(const TPdvETQ &) = delete;

    int MargemEsquerda = 0;
    QString ArqLOG;
    TPdvGravarLog OnGravarLog;

    TPdvETQModelo Modelo() const { return fModelo; }
    // Only Temperatura, LimparMemoria, Avanco, Unidade, DPI and Velocidade survive a change of language.
    void setModelo(TPdvETQModelo value);
    QString Porta() const { return fDevice->Porta(); }
    void setPorta(const QString &value) { fDevice->setPorta(value); }
    bool Ativo() const { return fAtivo; }
    void setAtivo(bool value) { value ? Ativar() : Desativar(); }

    TPdvDevice &Device() const { return *fDevice; }
    const TPdvETQCmdList &ListaCmd() const { return fListaCmd; }
    TPdvETQClass &ETQ() const { return *fETQ; }
    bool EtqInicializada() const { return fEtqInicializada; }
    bool EtqFinalizada() const { return fEtqFinalizada; }

    // Settings kept by the language object.
    TPdvETQPaginaCodigo PaginaDeCodigo() const { return fETQ->PaginaDeCodigo; }
    void setPaginaDeCodigo(TPdvETQPaginaCodigo v) { fETQ->PaginaDeCodigo = v; }
    TPdvETQUnidade Unidade() const { return fETQ->Unidade; }
    void setUnidade(TPdvETQUnidade v) { fETQ->Unidade = v; }
    TPdvETQBackFeed BackFeed() const { return fETQ->BackFeed; }
    void setBackFeed(TPdvETQBackFeed v) { fETQ->BackFeed = v; }
    bool LimparMemoria() const { return fETQ->LimparMemoria; }
    void setLimparMemoria(bool v) { fETQ->LimparMemoria = v; }
    int Temperatura() const { return fETQ->Temperatura; }
    void setTemperatura(int v) { fETQ->Temperatura = v; }
    int Velocidade() const { return fETQ->Velocidade; }
    void setVelocidade(int v) { fETQ->Velocidade = v; }
    TPdvETQOrigem Origem() const { return fETQ->Origem; }
    void setOrigem(TPdvETQOrigem v) { fETQ->Origem = v; }
    TPdvETQDPI DPI() const { return fETQ->DPI; }
    void setDPI(TPdvETQDPI v) { fETQ->DPI = v; }
    int Avanco() const { return fETQ->Avanco; }
    void setAvanco(int v) { fETQ->Avanco = v; }
    bool Guilhotina() const { return fETQ->Guilhotina; }
    void setGuilhotina(bool v) { fETQ->Guilhotina = v; }
    TPdvETQDeteccaoEtiqueta DeteccaoEtiqueta() const { return fETQ->DeteccaoEtiqueta; }
    void setDeteccaoEtiqueta(TPdvETQDeteccaoEtiqueta v) { fETQ->DeteccaoEtiqueta = v; }
    QString ModeloStr() const { return fETQ->ModeloStr(); }

    void Ativar();
    void Desativar();
    // What Ativar asks a USB port before opening it: a label printer's announced language replaces the chosen
    // one, any other kind of printer is refused. Nothing is opened or sent.
    void AdotarLinguagemDaPorta();

    void IniciarEtiqueta();
    void FinalizarEtiqueta(int Copias = 1, int AvancoEtq = 0);
    void Imprimir(int Copias = 1, int AvancoEtq = 0);

    void ImprimirTexto(TPdvETQOrientacao Orientacao, int Fonte, int MultiplicadorH, int MultiplicadorV,
                       int Vertical, int Horizontal, const QString &Texto, int SubFonte = 0,
                       bool ImprimirReverso = false);
    void ImprimirTexto(TPdvETQOrientacao Orientacao, const QString &Fonte, int MultiplicadorH, int MultiplicadorV,
                       int Vertical, int Horizontal, const QString &Texto, int SubFonte = 0,
                       bool ImprimirReverso = false);
    void ImprimirBarras(TPdvETQOrientacao Orientacao, TPdvTipoCodBarra TipoBarras, int LarguraBarraLarga,
                        int LarguraBarraFina, int Vertical, int Horizontal, const QString &Texto,
                        int AlturaCodBarras = 0, TPdvETQBarraExibeCodigo ExibeCodigo = becPadrao);
    void ImprimirBarras(TPdvETQOrientacao Orientacao, const QString &TipoBarras, int LarguraBarraLarga,
                        int LarguraBarraFina, int Vertical, int Horizontal, const QString &Texto,
                        int AlturaCodBarras = 0, TPdvETQBarraExibeCodigo ExibeCodigo = becPadrao);
    void ImprimirBarras(TPdvETQOrientacao Orientacao, const QString &TipoBarras, const QString &LarguraBarraLarga,
                        const QString &LarguraBarraFina, int Vertical, int Horizontal, const QString &Texto,
                        int AlturaCodBarras = 0, TPdvETQBarraExibeCodigo ExibeCodigo = becPadrao);
    void ImprimirQRCode(int Vertical, int Horizontal, const QString &Texto, int LarguraModulo = 4,
                        int ErrorLevel = 0, int Tipo = 2);
    void ImprimirLinha(int Vertical, int Horizontal, int Largura, int Altura);
    void ImprimirCaixa(int Vertical, int Horizontal, int Largura, int Altura, int EspessuraVertical,
                       int EspessuraHorizontal, int Canto = 0);
    void ImprimirImagem(int MultiplicadorImagem, int Vertical, int Horizontal, const QString &NomeImagem);

    void CarregarImagem(QIODevice &aStream, QString &NomeImagem, bool Flipped = true, const QString &Tipo = QString());
    void CarregarImagem(const QString &ArquivoImagem, QString &NomeImagem, bool Flipped = true);
    void ApagarImagem(const QString &NomeImagem = QStringLiteral("*"));

    void DefinirCor(uint32_t FrenteCor, uint8_t FrenteOpacidade, uint32_t FundoCor, uint8_t FundoOpacidade);
    void DefinirCor(uint8_t FrenteR, uint8_t FrenteG, uint8_t FrenteB, uint8_t FrenteOpacidade, uint8_t FundoR,
                    uint8_t FundoG, uint8_t FundoB, uint8_t FundoOpacidade);
    void DefinirCorPadrao();
    void DefinirDimensoes(int Largura, int Altura, int EspacoEntreEtiquetas, int EspacoEsquerda);

    void ComandoGravaRFIDHexaDecimal(const QString &aValue);
    void ComandoGravaRFIDASCII(const QString &aValue);

    // One log entry; with Traduz the control bytes are spelled in brackets.
    void GravarLog(const QByteArray &aString, bool Traduz = false);
    void GravarLog(const QString &aString, bool Traduz = false);

private:
    bool LogAtivo() const { return bool(OnGravarLog) || !ArqLOG.isEmpty(); }
    QByteArray TextoParaImpressora(const QString &Texto) const;
    void AdicionarPlacement(const QByteArray &cmd) { fListaCmd.Add(cmd); }
    static std::unique_ptr<TPdvETQClass> CriarLinguagem(TPdvETQModelo modelo, TPdvETQ *owner);
    void LimparEstadoEtiqueta();

    std::unique_ptr<TPdvDevice> fDevice;
    TPdvETQCmdList fListaCmd;
    std::unique_ptr<TPdvETQClass> fETQ;
    TPdvETQModelo fModelo = etqNenhum;
    bool fAtivo = false;
    bool fEtqInicializada = false;
    bool fEtqFinalizada = false;
    int fCopias = 1;
    int fAvanco = 0;
};
