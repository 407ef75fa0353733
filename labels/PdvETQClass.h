#pragma once

#include "platform/PdvDevice.h"
#include "platform/PdvException.h"

#include <QByteArray>
#include <QString>

#include <cstdint>

class QIODevice;
class TPdvETQ;

// Label printer languages: the ordinal order matters, the device layer reports a language as one.
enum TPdvETQModelo : uint8_t { etqNenhum, etqPpla, etqPplb, etqZPLII, etqEpl2, etqEscLabel };
enum TPdvETQUnidade : uint8_t { etqMilimetros, etqPolegadas, etqDots, etqDecimoDeMilimetros };
enum TPdvETQDPI : uint8_t { dpi203, dpi300, dpi600 };
enum TPdvETQOrientacao : uint8_t { orNormal, or270, or180, or90 };
enum TPdvETQBarraExibeCodigo : uint8_t { becPadrao, becSIM, becNAO };
enum TPdvETQBackFeed : uint8_t { bfNone, bfOn, bfOff };
enum TPdvETQOrigem : uint8_t { ogNone, ogTop, ogBottom };
enum TPdvETQPaginaCodigo : uint8_t { pceNone, pce437, pce850, pce852, pce860, pce1250, pce1252 };
enum TPdvETQDeteccaoEtiqueta : uint8_t { mdeNone, mdeGap, mdeBlackMark };

// Enumeration names as the log writes them.
QString NomeModelo(TPdvETQModelo v);
QString NomeOrientacao(TPdvETQOrientacao v);
QString NomeBarraExibeCodigo(TPdvETQBarraExibeCodigo v);

// A colour laid out $00BBGGRR with its opacity; the components and Color stay in step.
class TPdvETQCor
{
public:
    TPdvETQCor() { Clear(); }
    uint8_t R() const { return m_r; }
    uint8_t G() const { return m_g; }
    uint8_t B() const { return m_b; }
    uint32_t Color() const { return m_color; }
    void setR(uint8_t v) { m_r = v; Recalcular(); }
    void setG(uint8_t v) { m_g = v; Recalcular(); }
    void setB(uint8_t v) { m_b = v; Recalcular(); }
    void setColor(uint32_t v);
    uint8_t Opacidade = 0;
    void Clear();

private:
    void Recalcular() { m_color = uint32_t(m_b) << 16 | uint32_t(m_g) << 8 | uint32_t(m_r); }
    uint8_t m_r = 0, m_g = 0, m_b = 0;
    uint32_t m_color = 0;
};

// Label dimensions in the unit of the language object; -1 means not set.
struct TPdvETQDimensoes {
    int Largura = -1;
    int Altura = -1;
    int EspacoEsquerda = -1;
    int EspacoEntreEtiquetas = -1;
    void Clear() { Largura = Altura = EspacoEsquerda = EspacoEntreEtiquetas = -1; }
};

// The base of the label printer languages: the print settings, the colours and dimensions, one virtual
// operation per printer command, the start and finish blocks, the copy check and the unit conversion.
// Used directly it writes no command: settings commands are empty and placements fail.
class TPdvETQClass
{
public:
    // The owner must be the label component ("Essa Classe deve ser instanciada por TPdvETQ").
    explicit TPdvETQClass(TPdvETQ *AOwner);
    virtual ~TPdvETQClass();
    TPdvETQClass(const TPdvETQClass &) = delete;
    TPdvETQClass &operator=(const TPdvETQClass &) = delete;

    bool LimparMemoria = true;
    TPdvETQOrigem Origem = ogNone;
    TPdvETQDeteccaoEtiqueta DeteccaoEtiqueta = mdeGap;
    TPdvETQBackFeed BackFeed = bfNone;
    bool Guilhotina = false;
    TPdvETQPaginaCodigo PaginaDeCodigo = pceNone;
    TPdvETQUnidade Unidade = etqDecimoDeMilimetros;
    int Temperatura = 10;
    int Velocidade = -1;
    TPdvETQDPI DPI = dpi203;
    int Avanco = 0;
    TPdvETQCor CorFrente;
    TPdvETQCor CorFundo;
    TPdvETQDimensoes Dimensoes;

    const QString &ModeloStr() const { return fpModeloStr; }
    TPdvETQ *Owner() const { return fpOwner; }

    // Converts a value given in `Unidade` to `unidadeAlvo`, rounded half to even.
    virtual int ConverterMedida(TPdvETQUnidade unidadeAlvo, int valor) const;

    virtual QByteArray ComandoAbertura();
    virtual QByteArray ComandoBackFeed();
    virtual QByteArray ComandoSensorMidia();
    virtual QByteArray ComandoGuilhotina();
    virtual QByteArray ComandoTamanhoEtiqueta();
    virtual QByteArray ComandoSistemaMedida();
    virtual QByteArray ComandoTemperatura();
    virtual QByteArray ComandoPaginaDeCodigo();
    virtual QByteArray ComandoDensidade();
    virtual QByteArray ComandoOrigemCoordenadas();
    virtual QByteArray ComandoVelocidade();
    virtual QString LetraCorrecaoQRCode(int errorLevel);
    virtual QByteArray TratarComandoAntesDeEnviar(const QByteArray &aCmd);
    virtual QByteArray ComandoLimparMemoria();
    virtual QByteArray ComandoCopias(int NumCopias);
    virtual QByteArray ComandoImprimir();
    virtual QByteArray ComandoAvancarEtiqueta(int aAvancoEtq);
    virtual QByteArray ComandosIniciarEtiqueta();
    virtual QByteArray ComandosFinalizarEtiqueta(int NumCopias, int aAvancoEtq);
    virtual QByteArray ComandoImprimirTexto(TPdvETQOrientacao aOrientacao, const QString &aFonte, int aMultHorizontal,
                                            int aMultVertical, int aVertical, int aHorizontal,
                                            const QByteArray &aTexto, int aSubFonte, bool aImprimirReverso);
    virtual QString ConverterTipoBarras(TPdvTipoCodBarra TipoBarras);
    virtual QByteArray ComandoImprimirBarras(TPdvETQOrientacao aOrientacao, const QString &aTipoBarras,
                                             int aBarraLarga, int aBarraFina, int aVertical, int aHorizontal,
                                             const QByteArray &aTexto, int aAlturaBarras,
                                             TPdvETQBarraExibeCodigo aExibeCodigo);
    virtual QByteArray ComandoImprimirQRCode(int aVertical, int aHorizontal, const QByteArray &aTexto,
                                             int aLarguraModulo, int aErrorLevel, int aTipo);
    virtual QByteArray ComandoImprimirLinha(int aVertical, int aHorizontal, int aLargura, int aAltura);
    virtual QByteArray ComandoImprimirCaixa(int aVertical, int aHorizontal, int aLargura, int aAltura,
                                            int aEspVertical, int aEspHorizontal, int aCanto);
    virtual QByteArray ComandoImprimirImagem(int aMultImagem, int aVertical, int aHorizontal,
                                             const QString &aNomeImagem);
    virtual QByteArray ComandoCarregarImagem(QIODevice &aStream, QString &aNomeImagem, bool aFlipped,
                                             const QString &aTipo);
    virtual QString ComandoApagarImagem(const QString &NomeImagem);
    virtual QByteArray ComandoGravaRFIDHexaDecimal(const QString &aValue);
    virtual QByteArray ComandoGravaRFIDASCII(const QString &aValue);

    // Floating-point conversion between units at the given resolution.
    static double ConverterUnidade(TPdvETQUnidade de, TPdvETQUnidade para, TPdvETQDPI dpi, double valor);

protected:
    [[noreturn]] void ErroNaoImplementado(const QString &nomeMetodo) const;
    // Raises "NumCopias deve ser de 1 a <limit>" outside 1 to the copy limit.
    void ValidarCopias(int NumCopias) const;
    // Appends `peca` to `cmd`, preceded by CR LF when `cmd` is not empty; empty pieces are skipped.
    static void AdicionarComando(QByteArray &cmd, const QByteArray &peca);
    void VerificarImagemMonocromatica(QIODevice &stream, const QString &tipo) const;

    QString fpModeloStr = QStringLiteral("Não Definida");
    int64_t fpLimiteCopias = 999;

private:
    TPdvETQ *fpOwner;
};

// Raised for any failure of the label languages and the label component.
using EPdvETQException = EPdvException;

// Helpers shared by the writers.
namespace PdvETQ {
// The decimal text of `valor` zero-filled to `tamanho` digits.
QByteArray Zeros(int64_t valor, int tamanho);
QByteArray Num(int64_t valor);
// ASCII upper case of 8-bit bytes.
QByteArray MaiusculasAscii(const QByteArray &b);
// The system's 8-bit bytes of a text.
QByteArray Ansi(const QString &texto);
[[noreturn]] void Erro(const QString &mensagem);
} // namespace PdvETQ
