/*
 * Declares the ZPL II printer dialect as a subclass of TPdvETQClass, where each override returns
 * the bytes of one printer command built from the positions, sizes, fonts, barcode settings or
 * images passed in. The text, barcode and graphic commands sit beside public virtual builders for
 * the separate parts of a field: position, inversion, font, color, barcode type and graphic box.
 * Replacing one of those builders changes that single part and leaves the rest of the command to
 * this class.
 */
#pragma once

#include "labels/PdvETQClass.h"

// ZPL II. Positions and sizes are written in dots; every line of the job ends with CR LF. The parts of a
// field are virtual so that the EscLabel dialect can change them.
class TPdvETQZplII : public TPdvETQClass
{
public:
    explicit TPdvETQZplII(TPdvETQ *AOwner);

    QByteArray ComandoAbertura() override;
    QByteArray ComandoBackFeed() override;
    QByteArray ComandoGuilhotina() override;
    QByteArray ComandoSistemaMedida() override;
    QByteArray ComandoTemperatura() override;
    QByteArray ComandoPaginaDeCodigo() override;
    QByteArray ComandoDensidade() override;
    QByteArray ComandoOrigemCoordenadas() override;
    QByteArray ComandoVelocidade() override;
    // The only override that is handed a command already built, as aCmd, rather than values to
    // build one from.
    QByteArray TratarComandoAntesDeEnviar(const QByteArray &aCmd) override;
    QByteArray ComandoLimparMemoria() override;
    // The copy count arrives as a plain int; the signature sets no range on it.
    QByteArray ComandoCopias(int NumCopias) override;
    QByteArray ComandoImprimir() override;
    QByteArray ComandoAvancarEtiqueta(int aAvancoEtq) override;
    QByteArray ComandoImprimirTexto(TPdvETQOrientacao aOrientacao, const QString &aFonte, int aMultHorizontal,
                                    int aMultVertical, int aVertical, int aHorizontal, const QByteArray &aTexto,
                                    int aSubFonte, bool aImprimirReverso) override;
    QString ConverterTipoBarras(TPdvTipoCodBarra TipoBarras) override;
    QByteArray ComandoImprimirBarras(TPdvETQOrientacao aOrientacao, const QString &aTipoBarras, int aBarraLarga,
                                     int aBarraFina, int aVertical, int aHorizontal, const QByteArray &aTexto,
                                     int aAlturaBarras, TPdvETQBarraExibeCodigo aExibeCodigo) override;
    QByteArray ComandoImprimirQRCode(int aVertical, int aHorizontal, const QByteArray &aTexto, int aLarguraModulo,
                                     int aErrorLevel, int aTipo) override;
    QByteArray ComandoImprimirLinha(int aVertical, int aHorizontal, int aLargura, int aAltura) override;
    QByteArray ComandoImprimirCaixa(int aVertical, int aHorizontal, int aLargura, int aAltura, int aEspVertical,
                                    int aEspHorizontal, int aCanto) override;
    QByteArray ComandoImprimirImagem(int aMultImagem, int aVertical, int aHorizontal,
                                     const QString &aNomeImagem) override;
    // aNomeImagem is a non-const reference, so the caller's name can come back changed. aStream is
    // non-const because reading a QIODevice moves its position.
    QByteArray ComandoCarregarImagem(QIODevice &aStream, QString &aNomeImagem, bool aFlipped,
                                     const QString &aTipo) override;
    // Unlike every other override here, the erase command is returned as QString rather than
    // QByteArray.
    QString ComandoApagarImagem(const QString &NomeImagem) override;
    QByteArray ComandoGravaRFIDHexaDecimal(const QString &aValue) override;
    QByteArray ComandoGravaRFIDASCII(const QString &aValue) override;

    // Virtual so that a dialect can give its own character-set value for the same
    // TPdvETQPaginaCodigo.
    virtual QByteArray NumeroConjuntoCaracteres(TPdvETQPaginaCodigo pagina);
    virtual QByteArray ComandoModuloBarras(int aBarraFina, int aBarraLarga, int aAlturaBarras);
    virtual QByteArray ComandoPosicaoCampo(int aVertical, int aHorizontal);
    virtual QByteArray ComandoInverterCampo(bool aImprimirReverso);
    virtual QByteArray ComandoFonteCampo(const QString &aFonte, int aMultVertical, int aMultHorizontal,
                                         TPdvETQOrientacao aOrientacao);
    virtual QByteArray ComandoCorCampo();
    virtual QByteArray ComandoCodigoBarrasCampo(const QString &aTipoBarras, TPdvETQOrientacao aOrientacao,
                                                int aAlturaBarras, TPdvETQBarraExibeCodigo aExibeCodigo);
    // Takes height, width, thickness and rounding, an order different from ComandoImprimirCaixa,
    // which takes width before height.
    virtual QByteArray ComandoCaixaGrafica(int aAltura, int aLargura, int aEspessura, int aArredondamento);
    virtual QByteArray CRC16ImagemHexa(const QByteArray &dados);

    // Field data: "^FD" + the escaped text + "^FS", with "^FH\" in front when anything had to be escaped.
    QByteArray ComandoDadosCampo(const QByteArray &aTexto) const;
    // The name under which the printer stores an image ("logo.bmp" gives "LOGO.GRF"); `tipo` receives the
    // type taken from the extension.
    static QString AjustarNomeImagem(const QString &nome, QString &tipo);

protected:
    // Protected, so only this class and the dialects derived from it can reach these helpers.
    QByteArray Dispositivo() const;
    QByteArray LetraOrientacao(TPdvETQOrientacao o) const;
    // Takes the image name as const, unlike ComandoCarregarImagem, and takes its own Inverter flag
    // in place of aFlipped.
    QByteArray ComandoBMP2GRF(QIODevice &aStream, const QString &aNomeImagem, bool Inverter);
};
