/*
 * Label-printer component. It owns the port device, a language object (fETQ) that turns each
 * placement into printer commands, and a command list that buffers one print job. Calls follow an
 * order: IniciarEtiqueta opens a label, the Imprimir* placement methods pass their commands to
 * AdicionarPlacement, FinalizarEtiqueta records copies and feed, and Imprimir ends the last label,
 * joins the list with CRLF, sends it and clears the job. fEtqInicializada and fEtqFinalizada track
 * an open label versus a closed one whose finishing command is still pending. That pending command
 * is emitted only when the next label starts or at Imprimir. Image loading and deletion skip the
 * list and go straight to the device.
 */
#include "labels/PdvETQ.h"

#include "labels/PdvETQEpl2.h"
#include "labels/PdvETQEscLabel.h"
#include "labels/PdvETQPpla.h"
#include "labels/PdvETQZplII.h"
#include "platform/CodePage.h"
#include "platform/PdvCharset.h"
#include "platform/PdvUtil.h"

#include <QBuffer>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>

using namespace PdvETQ;

namespace {

// Log spelling of booleans.
QString Booleano(bool b) { return b ? QStringLiteral("True") : QStringLiteral("False"); }
QString N(int64_t v) { return QString::number(qlonglong(v)); }

// Code pages without a number here give 0, which TextoParaImpressora treats as plain ASCII output.
int PaginaNumero(TPdvETQPaginaCodigo p)
{
    switch (p) {
    case pce437: return 437;
    case pce850: return 850;
    case pce852: return 852;
    case pce860: return 860;
    case pce1250: return 1250;
    case pce1252: return 1252;
    default: return 0;
    }
}

} // namespace

// ---- command list

int TPdvETQCmdList::Add(const QByteArray &cmd)
{
    // An empty command is not stored and gets -1, so a call for which the language produces no
    // command adds nothing to the job.
    if (cmd.isEmpty())
        return -1;
    m_itens.append(cmd);
    // Index of the command just appended.
    return int(m_itens.size()) - 1;
}

void TPdvETQCmdList::Insert(int index, const QByteArray &cmd)
{
    if (cmd.isEmpty())
        return;
    // The index is clamped: a negative one inserts at the front, and one past the end appends.
    m_itens.insert(std::clamp<qsizetype>(index, 0, m_itens.size()), cmd);
}

QByteArray TPdvETQCmdList::Text() const
{
    // Exact output size: each command plus its CRLF.
    qsizetype total = 0;
    for (const QByteArray &item : m_itens)
        total += item.size() + 2;
    QByteArray out;
    out.reserve(total);
    for (const QByteArray &item : m_itens) {
        out += item;
        // Every command, the last one included, ends with CRLF.
        out += "\r\n";
    }
    return out;
}

// ---- component

TPdvETQ::TPdvETQ() : fDevice(std::make_unique<TPdvDevice>())
{
    // Defaults until the caller changes them: LPT1, a serial deadlock timeout of 1000 and a
    // label-printer USB type.
    fDevice->Name = QStringLiteral("PdvDevice");
    fDevice->setPorta(QStringLiteral("LPT1"));
    fDevice->Serial.DeadlockTimeout = 1000;
    fDevice->WinUSB.HardwareType = htLabelPrinter;
    // Starts with the base language until setModelo runs or port detection picks a model.
    fETQ = CriarLinguagem(etqNenhum, this);
}

TPdvETQ::~TPdvETQ()
{
    // Closing the device may throw, and a destructor must not let the exception escape.
    try {
        Desativar();
    } catch (...) {
        // closing a port never leaves a destructor
    }
    // The language object holds a pointer back to this component, so it is destroyed before the
    // command list and the device.
    fETQ.reset();
    fListaCmd.Clear();
    fDevice.reset();
}

std::unique_ptr<TPdvETQClass> TPdvETQ::CriarLinguagem(TPdvETQModelo modelo, TPdvETQ *owner)
{
    switch (modelo) {
    case etqPpla: return std::make_unique<TPdvETQPpla>(owner);
    // PPLB uses the same language class as EPL2.
    case etqPplb:
    case etqEpl2: return std::make_unique<TPdvETQEpl2>(owner);
    case etqZPLII: return std::make_unique<TPdvETQZplII>(owner);
    case etqEscLabel: return std::make_unique<TPdvETQEscLabel>(owner);
    // etqNenhum and any other value get the base language class.
    default: return std::make_unique<TPdvETQClass>(owner);
    }
}

void TPdvETQ::setModelo(TPdvETQModelo value)
{
    // Logged even when the model does not change.
    GravarLog(QStringLiteral("- SetModelo. ") + NomeModelo(value));
    if (value == fModelo)
        return;
    // Settings are read from the old language object so the new one inherits them.
    const int temperatura = fETQ->Temperatura;
    const bool limparMemoria = fETQ->LimparMemoria;
    const int avanco = fETQ->Avanco;
    const TPdvETQUnidade unidade = fETQ->Unidade;
    const TPdvETQDPI dpi = fETQ->DPI;
    const int velocidade = fETQ->Velocidade;
    if (fAtivo)
        Erro(QStringLiteral("Não é possível mudar o Modelo com PdvETQ Ativo"));

    // The old language object is released before the new one is built.
    fETQ.reset();
    fETQ = CriarLinguagem(value, this);
    fETQ->Temperatura = temperatura;
    fETQ->LimparMemoria = limparMemoria;
    fETQ->Avanco = avanco;
    fETQ->Unidade = unidade;
    fETQ->DPI = dpi;
    fETQ->Velocidade = velocidade;
    fModelo = value;
}

// State for a fresh job: no label open or pending, one copy, no feed.
void TPdvETQ::LimparEstadoEtiqueta()
{
    fEtqInicializada = false;
    fEtqFinalizada = false;
    fCopias = 1;
    fAvanco = 0;
}

void TPdvETQ::Ativar()
{
    // Calling Ativar again does nothing, and neither logs nor reopens the port.
    if (fAtivo)
        return;
    const QString tracos(80, QLatin1Char('-'));
    GravarLog(QStringLiteral("\r\n") + tracos + QStringLiteral("\r\nATIVAR - ") +
              QDateTime::currentDateTime().toString(QStringLiteral("dd/MM/yy hh:mm:ss:zzz")) +
              QStringLiteral(" - Modelo: ") + ModeloStr() + QStringLiteral(" - Porta: ") + Porta() +
              QStringLiteral(" - Device: ") + fDevice->DeviceToString(false) + QStringLiteral("\r\n") + tracos +
              QStringLiteral("\r\n"));

    // With no port, nothing is detected or opened, yet the component still counts as active.
    if (!Porta().isEmpty()) {
        AdotarLinguagemDaPorta();
        fDevice->Ativar();
    }

    fAtivo = true;
    LimparEstadoEtiqueta();
}

void TPdvETQ::AdotarLinguagemDaPorta()
{
    TPdvUSBHardwareType tipo = htLabelPrinter;
    int protocolo = 0;
    // If detection leaves them untouched, the defaults keep the label-printer type and protocol 0,
    // so the model stays as it is.
    fDevice->DetectarTipoEProtocoloDispositivoUSB(tipo, protocolo);
    // An unknown type is accepted; only a device known to be a different kind of hardware is
    // refused.
    if (tipo != htUnknown && tipo != htLabelPrinter)
        Erro(QStringLiteral("Porta: ") + Porta() + QStringLiteral(" não está conectada a uma Impressora de Etiquetas"));
    // The protocol number is cast straight to a model. This runs before fAtivo is set, so
    // setModelo's active check does not fire here.
    if (protocolo > 0)
        setModelo(TPdvETQModelo(protocolo));
}

void TPdvETQ::Desativar()
{
    if (!fAtivo)
        return;
    GravarLog(QStringLiteral("DESATIVAR"));
    if (!Porta().isEmpty())
        fDevice->Desativar();
    fAtivo = false;
}

void TPdvETQ::IniciarEtiqueta()
{
    GravarLog(QStringLiteral("- IniciarEtiqueta"));
    if (!fAtivo)
        Ativar();
    // The start commands are built on every call from the language's current settings.
    const QByteArray inicio = fETQ->ComandosIniciarEtiqueta();
    // The first label of a job is inserted at the front, so commands added earlier, such as RFID
    // commands, end up after its start.
    if (!fEtqInicializada && !fEtqFinalizada) {
        fListaCmd.Insert(0, inicio);
    } else {
        // The previous label was finished, so its finishing command, with its own copies and feed,
        // goes in before the new start.
        if (fEtqFinalizada)
            fListaCmd.Add(fETQ->ComandosFinalizarEtiqueta(fCopias, fAvanco));
        fListaCmd.Add(inicio);
    }
    fEtqInicializada = true;
    fEtqFinalizada = false;
    // The new label starts with one copy and no feed until FinalizarEtiqueta sets them.
    fCopias = 1;
    fAvanco = 0;
}

void TPdvETQ::FinalizarEtiqueta(int Copias, int AvancoEtq)
{
    GravarLog(QStringLiteral("- FinalizarEtiqueta: Copias:") + N(Copias) + QStringLiteral(", AvancoEtq:") + N(AvancoEtq));
    // Finishing with no open label opens one first, which may insert start commands at the front.
    if (!fEtqInicializada)
        IniciarEtiqueta();
    fEtqInicializada = false;
    fEtqFinalizada = true;
    // Only stored; the finishing command is built by the next IniciarEtiqueta or by Imprimir.
    fCopias = Copias;
    fAvanco = AvancoEtq;
}

void TPdvETQ::Imprimir(int Copias, int AvancoEtq)
{
    GravarLog(QStringLiteral("- Imprimir. Copias:") + N(Copias) + QStringLiteral(", AvancoEtq:") + N(AvancoEtq));
    // Whatever happens from here on, the job is over: a failed job is not sent again by the next print.
    struct Limpeza {
        TPdvETQ &c;
        ~Limpeza()
        {
            c.fListaCmd.Clear();
            c.LimparEstadoEtiqueta();
        }
    } limpeza{*this};

    if (!fAtivo)
        Ativar();
    // A job with no label at all still gets a start command.
    if (!fEtqInicializada && !fEtqFinalizada)
        IniciarEtiqueta();
    if (!fEtqFinalizada) {
        FinalizarEtiqueta(Copias, AvancoEtq);
    } else {
        // For an already finished label, only a copy count above 1 or a positive feed overrides
        // what FinalizarEtiqueta stored. Example: FinalizarEtiqueta(3, 0) then Imprimir(1, 0)
        // prints 3 copies; Imprimir(2, 5) would print 2 with feed 5.
        if (Copias > 1)
            fCopias = Copias;
        if (AvancoEtq > 0)
            fAvanco = AvancoEtq;
    }
    // The finishing command of the last label, always added here.
    fListaCmd.Add(fETQ->ComandosFinalizarEtiqueta(fCopias, fAvanco));
    if (fETQ->LimparMemoria)
        fListaCmd.Add(fETQ->ComandoLimparMemoria());

    // The language may rewrite the whole joined job before it is sent.
    const QByteArray job = fETQ->TratarComandoAntesDeEnviar(fListaCmd.Text());
    // Logged with control bytes written out by name.
    GravarLog(job, true);
    fDevice->EnviaString(job);
}

QByteArray TPdvETQ::TextoParaImpressora(const QString &Texto) const
{
    // The text becomes cp1252 bytes, then either plain ASCII or a recoding from the system's ANSI
    // page to the configured page.
    const QByteArray ansi = CodePage::ToCp1252(Texto);
    const int pagina = PaginaNumero(fETQ->PaginaDeCodigo);
    if (pagina == 0)
        return TextoAsciiSimples(ansi);
    return RecodificarPaginaCodigo(ansi, AnsiDoSistema(), pagina);
}

void TPdvETQ::ImprimirTexto(TPdvETQOrientacao Orientacao, int Fonte, int MultiplicadorH, int MultiplicadorV,
                            int Vertical, int Horizontal, const QString &Texto, int SubFonte, bool ImprimirReverso)
{
    // 0 to 9 as the digit, above 9 as a letter (10 "A", 11 "B"...); a negative number stays as written and
    // the language refuses it.
    QString fonte;
    // The upper bound keeps Fonte + 55 inside char16_t; larger values are written as a decimal
    // number.
    if (Fonte >= 0 && Fonte <= 9)
        fonte = QChar(char16_t('0' + Fonte));
    else if (Fonte > 9 && Fonte <= 0xFFFF - 55)
        fonte = QChar(char16_t(Fonte + 55));
    else
        fonte = QString::number(Fonte);
    ImprimirTexto(Orientacao, fonte, MultiplicadorH, MultiplicadorV, Vertical, Horizontal, Texto, SubFonte,
                  ImprimirReverso);
}

void TPdvETQ::ImprimirTexto(TPdvETQOrientacao Orientacao, const QString &Fonte, int MultiplicadorH,
                            int MultiplicadorV, int Vertical, int Horizontal, const QString &Texto, int SubFonte,
                            bool ImprimirReverso)
{
    // The long log message is built only when logging is on.
    if (LogAtivo())
        GravarLog(QStringLiteral("- ImprimirTexto:  Orientacao:") + NomeOrientacao(Orientacao) +
                  QStringLiteral(", Fonte:") + Fonte + QStringLiteral(", MultiplicadorH:") + N(MultiplicadorH) +
                  QStringLiteral(", MultiplicadorV:") + N(MultiplicadorV) + QStringLiteral(", Vertical:") + N(Vertical) +
                  QStringLiteral(", Horizontal:") + N(Horizontal) + QStringLiteral(", Texto:") + Texto +
                  QStringLiteral(", SubFonte:") + N(SubFonte) + QStringLiteral(", ImprimirReverso:") +
                  Booleano(ImprimirReverso));
    // The left margin is added in 64 bits and clamped, so a huge sum saturates at INT_MAX instead
    // of wrapping.
    AdicionarPlacement(fETQ->ComandoImprimirTexto(Orientacao, Fonte, MultiplicadorH, MultiplicadorV, Vertical,
                                                  int(std::clamp<int64_t>(int64_t(Horizontal) + MargemEsquerda,
                                                                          INT_MIN, INT_MAX)),
                                                  TextoParaImpressora(Texto), SubFonte, ImprimirReverso));
}

void TPdvETQ::ImprimirBarras(TPdvETQOrientacao Orientacao, TPdvTipoCodBarra TipoBarras, int LarguraBarraLarga,
                             int LarguraBarraFina, int Vertical, int Horizontal, const QString &Texto,
                             int AlturaCodBarras, TPdvETQBarraExibeCodigo ExibeCodigo)
{
    const QString tipo = fETQ->ConverterTipoBarras(TipoBarras);
    // An empty name from the language means this barcode type is not supported by the model.
    if (tipo.isEmpty())
        Erro(QStringLiteral("Código ") + NomeTipoCodBarra(TipoBarras) + QStringLiteral("não suportado por: ") +
             ModeloStr());
    ImprimirBarras(Orientacao, tipo, LarguraBarraLarga, LarguraBarraFina, Vertical, Horizontal, Texto,
                   AlturaCodBarras, ExibeCodigo);
}

void TPdvETQ::ImprimirBarras(TPdvETQOrientacao Orientacao, const QString &TipoBarras, int LarguraBarraLarga,
                             int LarguraBarraFina, int Vertical, int Horizontal, const QString &Texto,
                             int AlturaCodBarras, TPdvETQBarraExibeCodigo ExibeCodigo)
{
    if (LogAtivo())
        GravarLog(QStringLiteral("- ImprimirBarras:  Orientacao:") + NomeOrientacao(Orientacao) +
                  QStringLiteral(", TipoBarras:") + TipoBarras + QStringLiteral(", LarguraBarraLarga:") +
                  N(LarguraBarraLarga) + QStringLiteral(", LarguraBarraFina:") + N(LarguraBarraFina) +
                  QStringLiteral(", Vertical:") + N(Vertical) + QStringLiteral(", Horizontal:") + N(Horizontal) +
                  QStringLiteral(", Texto:") + Texto + QStringLiteral(", AlturaCodBarras:") + N(AlturaCodBarras) +
                  QStringLiteral(", ExibeCodigo:") + NomeBarraExibeCodigo(ExibeCodigo));
    // Barcode text goes through Ansi, not through the code-page conversion used for printed text.
    AdicionarPlacement(fETQ->ComandoImprimirBarras(
        Orientacao, TipoBarras, LarguraBarraLarga, LarguraBarraFina, Vertical,
        int(std::clamp<int64_t>(int64_t(Horizontal) + MargemEsquerda, INT_MIN, INT_MAX)), Ansi(Texto),
        AlturaCodBarras, ExibeCodigo));
}

namespace {
// A width given as digits is a number; a letter is a width code ("A" 10 ... "Z" 35).
int LarguraDoTexto(const QString &texto)
{
    // Digits that do not fit an int give 0.
    if (TemSoDigitos(texto)) {
        bool ok = false;
        const int v = texto.toInt(&ok);
        return ok ? v : 0;
    }
    // An empty text that reaches here counts as "A" (10); lower case is accepted. Example: "b"
    // gives 66 - 55 = 11.
    const QString t = texto.isEmpty() ? QStringLiteral("A") : texto.toUpper();
    return int(t.at(0).unicode()) - 55;
}
} // namespace

void TPdvETQ::ImprimirBarras(TPdvETQOrientacao Orientacao, const QString &TipoBarras,
                             const QString &LarguraBarraLarga, const QString &LarguraBarraFina, int Vertical,
                             int Horizontal, const QString &Texto, int AlturaCodBarras,
                             TPdvETQBarraExibeCodigo ExibeCodigo)
{
    ImprimirBarras(Orientacao, TipoBarras, LarguraDoTexto(LarguraBarraLarga), LarguraDoTexto(LarguraBarraFina),
                   Vertical, Horizontal, Texto, AlturaCodBarras, ExibeCodigo);
}

void TPdvETQ::ImprimirQRCode(int Vertical, int Horizontal, const QString &Texto, int LarguraModulo, int ErrorLevel,
                             int Tipo)
{
    // Clamped before logging, so the log shows the values actually sent: type 1 or 2, module width
    // at least 1.
    Tipo = std::clamp(Tipo, 1, 2);
    LarguraModulo = std::max(LarguraModulo, 1);
    if (LogAtivo())
        GravarLog(QStringLiteral("- ImprimirQRCode:  Vertical:") + N(Vertical) + QStringLiteral(", Horizontal:") +
                  N(Horizontal) + QStringLiteral(", Texto:") + Texto + QStringLiteral(", LarguraModulo:") +
                  N(LarguraModulo) + QStringLiteral(", ErrorLevel:") + N(ErrorLevel) + QStringLiteral(", Tipo:") +
                  N(Tipo));
    AdicionarPlacement(fETQ->ComandoImprimirQRCode(
        Vertical, int(std::clamp<int64_t>(int64_t(Horizontal) + MargemEsquerda, INT_MIN, INT_MAX)), Ansi(Texto),
        LarguraModulo, ErrorLevel, Tipo));
}

void TPdvETQ::ImprimirLinha(int Vertical, int Horizontal, int Largura, int Altura)
{
    if (LogAtivo())
        GravarLog(QStringLiteral("- ImprimirLinha:  Vertical:") + N(Vertical) + QStringLiteral(", Horizontal:") +
                  N(Horizontal) + QStringLiteral(", Largura:") + N(Largura) + QStringLiteral(", Altura:") + N(Altura));
    AdicionarPlacement(fETQ->ComandoImprimirLinha(
        Vertical, int(std::clamp<int64_t>(int64_t(Horizontal) + MargemEsquerda, INT_MIN, INT_MAX)), Largura, Altura));
}

void TPdvETQ::ImprimirCaixa(int Vertical, int Horizontal, int Largura, int Altura, int EspessuraVertical,
                            int EspessuraHorizontal, int Canto)
{
    if (LogAtivo())
        GravarLog(QStringLiteral("- ImprimirCaixa:  Vertical:") + N(Vertical) + QStringLiteral(", Horizontal:") +
                  N(Horizontal) + QStringLiteral(", Largura:") + N(Largura) + QStringLiteral(", Altura:") + N(Altura) +
                  QStringLiteral(", EspessuraVertical:") + N(EspessuraVertical) +
                  QStringLiteral(", EspessuraHorizontal:") + N(EspessuraHorizontal) + QStringLiteral(", Canto:") +
                  N(Canto));
    AdicionarPlacement(fETQ->ComandoImprimirCaixa(
        Vertical, int(std::clamp<int64_t>(int64_t(Horizontal) + MargemEsquerda, INT_MIN, INT_MAX)), Largura, Altura,
        EspessuraVertical, EspessuraHorizontal, Canto));
}

void TPdvETQ::ImprimirImagem(int MultiplicadorImagem, int Vertical, int Horizontal, const QString &NomeImagem)
{
    if (LogAtivo())
        GravarLog(QStringLiteral("- ImprimirImagem:  MultiplicadorImagem:") + N(MultiplicadorImagem) +
                  QStringLiteral(", Vertical:") + N(Vertical) + QStringLiteral(", Horizontal:") + N(Horizontal) +
                  QStringLiteral(", NomeImagem:") + NomeImagem);
    AdicionarPlacement(fETQ->ComandoImprimirImagem(
        MultiplicadorImagem, Vertical,
        int(std::clamp<int64_t>(int64_t(Horizontal) + MargemEsquerda, INT_MIN, INT_MAX)), NomeImagem));
}

// Sent immediately, outside the command list and label state, so it does not disturb a label in
// progress.
void TPdvETQ::CarregarImagem(QIODevice &aStream, QString &NomeImagem, bool Flipped, const QString &Tipo)
{
    GravarLog(QStringLiteral("- CarregarImagem:  AStream.Size: ") + N(aStream.size()) +
              QStringLiteral(", NomeImagem: ") + NomeImagem + QStringLiteral(", Flipped: ") + Booleano(Flipped) +
              QStringLiteral(", Tipo: ") + Tipo);
    if (!fAtivo)
        Ativar();
    const QByteArray cmd = fETQ->ComandoCarregarImagem(aStream, NomeImagem, Flipped, Tipo);
    GravarLog(cmd, true);
    fDevice->EnviaString(cmd);
}

void TPdvETQ::CarregarImagem(const QString &ArquivoImagem, QString &NomeImagem, bool Flipped)
{
    QFileInfo info(ArquivoImagem);
    // A missing file and a file that cannot be opened report the same message.
    if (!info.exists() || !info.isFile())
        Erro(QStringLiteral("Arquivo ") + ArquivoImagem + QStringLiteral(" não encontrado"));
    QFile arquivo(ArquivoImagem);
    if (!arquivo.open(QIODevice::ReadOnly))
        Erro(QStringLiteral("Arquivo ") + ArquivoImagem + QStringLiteral(" não encontrado"));
    QByteArray dados = arquivo.readAll();
    // The whole file is read into memory and wrapped as a stream for the stream overload.
    QBuffer buffer(&dados);
    buffer.open(QIODevice::ReadOnly);
    const QString sufixo = info.suffix();
    // The type is the suffix with its dot (for example "logo.bmp" gives ".bmp"), or empty when
    // there is none.
    CarregarImagem(buffer, NomeImagem, Flipped, sufixo.isEmpty() ? QString() : QLatin1Char('.') + sufixo);
}

void TPdvETQ::ApagarImagem(const QString &NomeImagem)
{
    GravarLog(QStringLiteral("- ApagarImagem:") + NomeImagem);
    if (!fAtivo)
        Ativar();
    // Like CarregarImagem, this goes straight to the device instead of into the job.
    const QByteArray cmd = Ansi(fETQ->ComandoApagarImagem(NomeImagem));
    GravarLog(cmd, true);
    fDevice->EnviaString(cmd);
}

void TPdvETQ::DefinirCor(uint32_t FrenteCor, uint8_t FrenteOpacidade, uint32_t FundoCor, uint8_t FundoOpacidade)
{
    // Only the low 24 bits appear in the log, as six uppercase hex digits (0xFF gives "0000FF").
    auto hexa = [](uint32_t c) { return QString::number(c & 0xFFFFFFu, 16).toUpper().rightJustified(6, QLatin1Char('0')); };
    GravarLog(QStringLiteral("- DefinirCor:  Frente:") + hexa(FrenteCor) + QStringLiteral(", FrenteOpacidade:") +
              N(FrenteOpacidade) + QStringLiteral("  Fundo:") + hexa(FundoCor) + QStringLiteral(", FundoOpacidade:") +
              N(FundoOpacidade));
    fETQ->CorFrente.setColor(FrenteCor);
    fETQ->CorFrente.Opacidade = FrenteOpacidade;
    fETQ->CorFundo.setColor(FundoCor);
    fETQ->CorFundo.Opacidade = FundoOpacidade;
}

void TPdvETQ::DefinirCor(uint8_t FrenteR, uint8_t FrenteG, uint8_t FrenteB, uint8_t FrenteOpacidade, uint8_t FundoR,
                         uint8_t FundoG, uint8_t FundoB, uint8_t FundoOpacidade)
{
    GravarLog(QStringLiteral("- DefinirCor:  FrenteR:") + N(FrenteR) + QStringLiteral(", FrenteG:") + N(FrenteG) +
              QStringLiteral(", FrenteB:") + N(FrenteB) + QStringLiteral(", FrenteOpacidade:") + N(FrenteOpacidade) +
              QStringLiteral(", FundoR:") + N(FundoR) + QStringLiteral(", FundoG:") + N(FundoG) +
              QStringLiteral(", FundoB:") + N(FundoB) + QStringLiteral(", FundoOpacidade:") + N(FundoOpacidade));
    fETQ->CorFrente.setR(FrenteR);
    fETQ->CorFrente.setG(FrenteG);
    fETQ->CorFrente.setB(FrenteB);
    fETQ->CorFrente.Opacidade = FrenteOpacidade;
    fETQ->CorFundo.setR(FundoR);
    fETQ->CorFundo.setG(FundoG);
    fETQ->CorFundo.setB(FundoB);
    fETQ->CorFundo.Opacidade = FundoOpacidade;
}

// Black fully opaque foreground on a white, fully transparent background.
void TPdvETQ::DefinirCorPadrao() { DefinirCor(uint32_t(0), 255, uint32_t(0xFFFFFF), 0); }

void TPdvETQ::DefinirDimensoes(int Largura, int Altura, int EspacoEntreEtiquetas, int EspacoEsquerda)
{
    GravarLog(QStringLiteral("- DefinirDimensoes:  Largura:") + N(Largura) + QStringLiteral(", Altura:") + N(Altura) +
              QStringLiteral(", EspacoEntreEtiquetas:") + N(EspacoEntreEtiquetas) + QStringLiteral(", EspacoEsquerda:") +
              N(EspacoEsquerda));
    // Only stored on the language object; nothing is sent here.
    fETQ->Dimensoes.Largura = Largura;
    fETQ->Dimensoes.Altura = Altura;
    fETQ->Dimensoes.EspacoEntreEtiquetas = EspacoEntreEtiquetas;
    fETQ->Dimensoes.EspacoEsquerda = EspacoEsquerda;
}

void TPdvETQ::ComandoGravaRFIDHexaDecimal(const QString &aValue)
{
    GravarLog(QStringLiteral("- GravarRFIDHEXADecimal : ") + aValue);
    // Added to the current job rather than sent; an empty command is dropped by Add.
    fListaCmd.Add(fETQ->ComandoGravaRFIDHexaDecimal(aValue));
}

void TPdvETQ::ComandoGravaRFIDASCII(const QString &aValue)
{
    GravarLog(QStringLiteral("- GravarRFIDASCII : ") + aValue);
    fListaCmd.Add(fETQ->ComandoGravaRFIDASCII(aValue));
}

// Converted to cp1252 so both overloads share one path.
void TPdvETQ::GravarLog(const QString &aString, bool Traduz) { GravarLog(CodePage::ToCp1252(aString), Traduz); }

void TPdvETQ::GravarLog(const QByteArray &aString, bool Traduz)
{
    if (!LogAtivo())
        return;
    // Traduz writes control bytes out by name.
    const QByteArray texto = Traduz ? NomearBytesControle(aString) : aString;
    // A handler that sets tratado to true takes the line, and nothing is written to the file.
    if (OnGravarLog) {
        bool tratado = false;
        OnGravarLog(CodePage::FromCp1252(texto), tratado);
        if (tratado)
            return;
    }
    // Without a log file name, only the handler sees the line.
    if (ArqLOG.isEmpty())
        return;
    // Each file line starts with "-- ", a timestamp without the year, and a blank.
    const QByteArray linha = "-- " + QDateTime::currentDateTime().toString(QStringLiteral("dd/MM hh:mm:ss:zzz")).toLatin1() +
                             " " + texto;
    AnexarLinhaLog(ArqLOG, linha);
}
