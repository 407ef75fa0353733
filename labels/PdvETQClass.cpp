/*
 * Implements the language-neutral part of the label printer languages: small byte helpers,
 * enumeration names for the log, the colour type, unit conversion and the base command writers.
 * The start and finish blocks are built here by calling the virtual command writers in a fixed
 * order and joining their non-empty results with CR LF, so a language overrides only the commands
 * it has. Until a language overrides them, the placement, image and RFID writers raise an error
 * that names the method and the language. Every error is raised as EPdvETQException through Erro.
 */
#include "labels/PdvETQClass.h"

#include "labels/PdvETQ.h"
#include "platform/CodePage.h"
#include "platform/PdvCharset.h"
#include "platform/PdvImage.h"
#include "platform/PdvUtil.h"

#include <QIODevice>

#include <cfenv>
#include <climits>
#include <cmath>

namespace PdvETQ {

QByteArray Zeros(int64_t valor, int tamanho) { return InteiroComZeros(valor, tamanho).toLatin1(); }
QByteArray Num(int64_t valor) { return QByteArray::number(qlonglong(valor)); }

// Only the bytes a to z change. Bytes above 127 stay as they are, so accented letters of an 8-bit
// code page keep their case.
QByteArray MaiusculasAscii(const QByteArray &b)
{
    QByteArray out = b;
    for (char &c : out)
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    return out;
}

QByteArray Ansi(const QString &texto) { return CodePage::ToCp1252(texto); }

void Erro(const QString &mensagem) { throw EPdvETQException(mensagem); }

} // namespace PdvETQ

using namespace PdvETQ;

QString NomeModelo(TPdvETQModelo v)
{
    // The array is indexed by the enumeration's ordinal. A value past the last name is written as
    // its number, so 9 logs as "9".
    static const char *const nomes[] = {"etqNenhum", "etqPpla", "etqPplb", "etqZPLII", "etqEpl2", "etqEscLabel"};
    return v <= etqEscLabel ? QString::fromLatin1(nomes[v]) : QString::number(int(v));
}

QString NomeOrientacao(TPdvETQOrientacao v)
{
    static const char *const nomes[] = {"orNormal", "or270", "or180", "or90"};
    return v <= or90 ? QString::fromLatin1(nomes[v]) : QString::number(int(v));
}

QString NomeBarraExibeCodigo(TPdvETQBarraExibeCodigo v)
{
    static const char *const nomes[] = {"becPadrao", "becSIM", "becNAO"};
    return v <= becNAO ? QString::fromLatin1(nomes[v]) : QString::number(int(v));
}

void TPdvETQCor::setColor(uint32_t v)
{
    // Color keeps red in the low byte, so 0x0000FF gives R 255, G 0 and B 0.
    m_color = v;
    m_r = uint8_t(v & 0xFF);
    m_g = uint8_t((v >> 8) & 0xFF);
    m_b = uint8_t((v >> 16) & 0xFF);
}

void TPdvETQCor::Clear()
{
    // Clear gives black with opacity 0.
    setColor(0);
    Opacidade = 0;
}

TPdvETQClass::TPdvETQClass(TPdvETQ *AOwner) : fpOwner(AOwner)
{
    if (!AOwner)
        Erro(QStringLiteral("Essa Classe deve ser instanciada por TPdvETQ"));
    // Defaults are an opaque black foreground and a white background with opacity 0.
    CorFrente.setColor(0);
    CorFrente.Opacidade = 255;
    CorFundo.setColor(0xFFFFFF);
    CorFundo.Opacidade = 0;
}

TPdvETQClass::~TPdvETQClass() = default;

double TPdvETQClass::ConverterUnidade(TPdvETQUnidade de, TPdvETQUnidade para, TPdvETQDPI dpi, double valor)
{
    if (de == para)
        return valor;
    // Any DPI other than 300 or 600 counts as 203 dots per inch. An inch is 25.4 mm, so at 203 DPI
    // a millimetre is about 7.99 dots.
    const double resolucao = dpi == dpi300 ? 300.0 : dpi == dpi600 ? 600.0 : 203.0;
    const double dotsPorMM = resolucao / 2.54 / 10.0;
    switch (de) {
    case etqMilimetros:
        switch (para) {
        case etqPolegadas: return valor / 10.0 / 2.54;
        case etqDots: return valor * dotsPorMM;
        case etqDecimoDeMilimetros: return valor * 10.0;
        default: return valor;
        }
    case etqPolegadas:
        switch (para) {
        case etqMilimetros: return valor * 10.0 * 2.54;
        case etqDots: return valor * resolucao;
        case etqDecimoDeMilimetros: return valor * 254.0;
        default: return valor;
        }
    case etqDots:
        switch (para) {
        case etqMilimetros: return valor / dotsPorMM;
        case etqPolegadas: return valor / resolucao;
        case etqDecimoDeMilimetros: return valor / dotsPorMM * 10.0;
        default: return valor;
        }
    case etqDecimoDeMilimetros:
        switch (para) {
        case etqMilimetros: return valor / 10.0;
        case etqPolegadas: return valor / 100.0 / 2.54;
        // Example at 203 DPI: 100 tenths of a millimetre are 10 mm, and 10 × 7.99 gives about 79.9
        // dots.
        case etqDots: return valor / 10.0 * dotsPorMM;
        default: return valor;
        }
    }
    return valor;
}

int TPdvETQClass::ConverterMedida(TPdvETQUnidade unidadeAlvo, int valor) const
{
    // When the target is the same unit, the value returns untouched, with no rounding.
    if (unidadeAlvo == Unidade)
        return valor;
    const double r = ConverterUnidade(Unidade, unidadeAlvo, DPI, double(valor));
    // Half goes to the even neighbour (the default rounding mode); a result beyond int is held at its
    // bound, so the writers' range checks refuse it instead of reading an overflowed number.
    const double arredondado = std::nearbyint(r);
    if (arredondado >= double(INT_MAX))
        return INT_MAX;
    if (arredondado <= double(INT_MIN))
        return INT_MIN;
    return int(arredondado);
}

// The base writes no settings command. AdicionarComando drops each empty result, so a command that
// a language does not override is simply left out of the start block.
QByteArray TPdvETQClass::ComandoAbertura() { return {}; }
QByteArray TPdvETQClass::ComandoBackFeed() { return {}; }
QByteArray TPdvETQClass::ComandoSensorMidia() { return {}; }
QByteArray TPdvETQClass::ComandoGuilhotina() { return {}; }
QByteArray TPdvETQClass::ComandoTamanhoEtiqueta() { return {}; }
QByteArray TPdvETQClass::ComandoSistemaMedida() { return {}; }
QByteArray TPdvETQClass::ComandoTemperatura() { return {}; }
QByteArray TPdvETQClass::ComandoPaginaDeCodigo() { return {}; }
QByteArray TPdvETQClass::ComandoDensidade() { return {}; }
QByteArray TPdvETQClass::ComandoOrigemCoordenadas() { return {}; }
QByteArray TPdvETQClass::ComandoVelocidade() { return {}; }

// Levels 1 to 3 give M, Q and H. Level 0 and any other value fall back to L.
QString TPdvETQClass::LetraCorrecaoQRCode(int errorLevel)
{
    switch (errorLevel) {
    case 1: return QStringLiteral("M");
    case 2: return QStringLiteral("Q");
    case 3: return QStringLiteral("H");
    default: return QStringLiteral("L");
    }
}

QByteArray TPdvETQClass::TratarComandoAntesDeEnviar(const QByteArray &aCmd)
{
    // The base passes each command to NormalizarQuebrasLinha with LF as the target line break.
    return NormalizarQuebrasLinha(aCmd, QByteArrayLiteral("\n"));
}

QByteArray TPdvETQClass::ComandoLimparMemoria() { return {}; }

QByteArray TPdvETQClass::ComandoCopias(int NumCopias)
{
    // This is only the range check; the base writes no copies command. Overriding languages call
    // it first and then write their own command.
    ValidarCopias(NumCopias);
    return {};
}

QByteArray TPdvETQClass::ComandoImprimir() { return {}; }
QByteArray TPdvETQClass::ComandoAvancarEtiqueta(int) { return {}; }

QByteArray TPdvETQClass::ComandosIniciarEtiqueta()
{
    // The order is fixed: back feed, opening, media sensor, cutter, size, unit, memory clear when
    // LimparMemoria is set, temperature, density, origin, speed, and the code page only when one
    // is chosen.
    QByteArray cmd;
    AdicionarComando(cmd, ComandoBackFeed());
    AdicionarComando(cmd, ComandoAbertura());
    AdicionarComando(cmd, ComandoSensorMidia());
    AdicionarComando(cmd, ComandoGuilhotina());
    AdicionarComando(cmd, ComandoTamanhoEtiqueta());
    AdicionarComando(cmd, ComandoSistemaMedida());
    if (LimparMemoria)
        AdicionarComando(cmd, ComandoLimparMemoria());
    AdicionarComando(cmd, ComandoTemperatura());
    AdicionarComando(cmd, ComandoDensidade());
    AdicionarComando(cmd, ComandoOrigemCoordenadas());
    AdicionarComando(cmd, ComandoVelocidade());
    if (PaginaDeCodigo != pceNone)
        AdicionarComando(cmd, ComandoPaginaDeCodigo());
    return cmd;
}

QByteArray TPdvETQClass::ComandosFinalizarEtiqueta(int NumCopias, int aAvancoEtq)
{
    // A non-positive advance falls back to the Avanco setting and a non-positive copy count to 1,
    // so ValidarCopias refuses only counts above the limit. For example, (0, 0) prints one copy
    // with Avanco.
    if (aAvancoEtq <= 0)
        aAvancoEtq = Avanco;
    if (NumCopias <= 0)
        NumCopias = 1;
    QByteArray cmd;
    AdicionarComando(cmd, ComandoCopias(NumCopias));
    AdicionarComando(cmd, ComandoImprimir());
    AdicionarComando(cmd, ComandoAvancarEtiqueta(aAvancoEtq));
    return cmd;
}

QByteArray TPdvETQClass::ComandoImprimirTexto(TPdvETQOrientacao, const QString &, int, int, int, int,
                                              const QByteArray &, int, bool)
{
    // Each placement writer of the base raises through ErroNaoImplementado. The message names the
    // method and fpModeloStr, which is "Não Definida" until a language sets it.
    ErroNaoImplementado(QStringLiteral("ComandoImprimirTexto"));
}

QString TPdvETQClass::ConverterTipoBarras(TPdvTipoCodBarra TipoBarras) { return QString::number(int(TipoBarras)); }

QByteArray TPdvETQClass::ComandoImprimirBarras(TPdvETQOrientacao, const QString &, int, int, int, int,
                                               const QByteArray &, int, TPdvETQBarraExibeCodigo)
{
    ErroNaoImplementado(QStringLiteral("ComandoImprimirBarras"));
}

QByteArray TPdvETQClass::ComandoImprimirQRCode(int, int, const QByteArray &, int, int, int)
{
    ErroNaoImplementado(QStringLiteral("ComandoImprimirQRCode"));
}

QByteArray TPdvETQClass::ComandoImprimirLinha(int, int, int, int)
{
    ErroNaoImplementado(QStringLiteral("ComandoImprimirLinha"));
}

QByteArray TPdvETQClass::ComandoImprimirCaixa(int, int, int, int, int, int, int)
{
    ErroNaoImplementado(QStringLiteral("ComandoImprimirCaixa"));
}

QByteArray TPdvETQClass::ComandoImprimirImagem(int, int, int, const QString &)
{
    ErroNaoImplementado(QStringLiteral("ComandoImprimirImagem"));
}

QByteArray TPdvETQClass::ComandoCarregarImagem(QIODevice &, QString &, bool, const QString &)
{
    ErroNaoImplementado(QStringLiteral("ComandoCarregarImagem"));
}

QString TPdvETQClass::ComandoApagarImagem(const QString &)
{
    ErroNaoImplementado(QStringLiteral("ComandoApagarImagem"));
}

QByteArray TPdvETQClass::ComandoGravaRFIDHexaDecimal(const QString &)
{
    ErroNaoImplementado(QStringLiteral("ComandoGravaRFIDHexaDecimal"));
}

QByteArray TPdvETQClass::ComandoGravaRFIDASCII(const QString &)
{
    ErroNaoImplementado(QStringLiteral("ComandoGravaRFIDASCII"));
}

void TPdvETQClass::ErroNaoImplementado(const QString &nomeMetodo) const
{
    Erro(QStringLiteral("Metodo: ") + nomeMetodo + QStringLiteral(" não implementada em: ") + fpModeloStr);
}

void TPdvETQClass::ValidarCopias(int NumCopias) const
{
    // fpLimiteCopias is 999 in the base, and a language may change it in its constructor.
    if (NumCopias < 1 || NumCopias > fpLimiteCopias)
        Erro(QStringLiteral("NumCopias deve ser de 1 a ") + QString::number(qlonglong(fpLimiteCopias)));
}

void TPdvETQClass::AdicionarComando(QByteArray &cmd, const QByteArray &peca)
{
    if (peca.isEmpty())
        return;
    // The separator goes only between pieces, so the result never starts or ends with CR LF.
    if (!cmd.isEmpty())
        cmd += "\r\n";
    cmd += peca;
}

void TPdvETQClass::VerificarImagemMonocromatica(QIODevice &stream, const QString &tipo) const
{
    // Only PCX, PNG and BMP are checked; any other type text passes without a check.
    if (tipo == QLatin1String("PCX")) {
        if (!EhImagemPCX(stream, true))
            Erro(QStringLiteral("Imagem não é PCX Monocromática"));
    } else if (tipo == QLatin1String("PNG")) {
        if (!EhImagemPNG(stream, true))
            Erro(QStringLiteral("Imagem não é PNG Monocromático"));
    } else if (tipo == QLatin1String("BMP")) {
        if (!EhImagemBMP(stream, true))
            Erro(QStringLiteral("Imagem não é BMP Monocromática"));
    }
}
