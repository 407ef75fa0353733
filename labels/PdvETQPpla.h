/*
 * Declares the PPLA driver: public TPdvETQClass overrides that each produce one part of a label
 * job, and private helpers that validate and format the fixed-width pieces those commands share. A
 * single flag, fpImprimindoReverso, is carried between text fields so the reverse-mode switch is
 * written only on a change.
 */
#pragma once

#include "labels/PdvETQClass.h"

// PPLA, the language of the Argox label printers. Positions and bar heights are written in tenths of a
// millimetre (hundredths of an inch in inch mode); every line of the job ends with CR.
class TPdvETQPpla : public TPdvETQClass
{
public:
    explicit TPdvETQPpla(TPdvETQ *AOwner);

    QByteArray ComandoAbertura() override;
    QByteArray ComandoGuilhotina() override;
    QByteArray ComandoSistemaMedida() override;
    QByteArray ComandoTemperatura() override;
    QByteArray ComandoPaginaDeCodigo() override;
    QByteArray ComandoDensidade() override;
    QByteArray ComandoVelocidade() override;
    // Receives the built command and returns it with its line breaks normalised.
    QByteArray TratarComandoAntesDeEnviar(const QByteArray &aCmd) override;
    QByteArray ComandoLimparMemoria() override;
    // Calls the base version before writing the four-digit copy count.
    QByteArray ComandoCopias(int NumCopias) override;
    QByteArray ComandoImprimir() override;
    QByteArray ComandoAvancarEtiqueta(int aAvancoEtq) override;
    // Validates the label feed and passes it to the base version shifted by 220.
    QByteArray ComandosFinalizarEtiqueta(int NumCopias, int aAvancoEtq) override;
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
    QByteArray ComandoCarregarImagem(QIODevice &aStream, QString &aNomeImagem, bool aFlipped,
                                     const QString &aTipo) override;
    QString ComandoApagarImagem(const QString &NomeImagem) override;

    // The reverse flag of the last text placed; it survives from label to label.
    bool ImprimindoReverso() const { return fpImprimindoReverso; }

private:
    // Widens to 64 bits so unit multiplication cannot overflow int.
    int64_t ConverterUnidadePPLA(int valor) const;
    QByteArray PosicaoPPLA(int aVertical, int aHorizontal) const;
    QByteArray RotacaoPPLA(TPdvETQOrientacao o) const;
    // Encodes 0 to 24 as one character; used for text multipliers, bar widths and the QR module
    // size.
    QByteArray MultiplicadorPPLA(int m) const;
    QByteArray FontePPLA(const QString &aFonte) const;
    // Takes the already validated font byte to decide whether the subfont is written.
    QByteArray SubFontePPLA(const QByteArray &fonte, int aSubFonte) const;
    QByteArray AlturaBarrasPPLA(int aAltura) const;
    QByteArray TamanhoPPLA(int aLargura, int aAltura) const;
    QByteArray EspessuraPPLA(int aEspVertical, int aEspHorizontal) const;
    // Used for image scale; unlike MultiplicadorPPLA it writes two decimal digits.
    QByteArray MultiplicadorImagemPPLA(int m) const;
    QString NomeImagemPPLA(const QString &nome) const;
    // The case of the returned letter carries the show-code choice.
    QByteArray TipoBarrasPPLA(const QString &aTipoBarras, TPdvETQBarraExibeCodigo aExibeCodigo) const;
    // Turns a monochrome BMP into the hex row lines sent with format F.
    QByteArray BMP2HEX(QIODevice &aStream, bool Inverter) const;

    // Starts false, so the first reverse text field writes A5 and a first normal one writes no
    // switch.
    bool fpImprimindoReverso = false;
};
