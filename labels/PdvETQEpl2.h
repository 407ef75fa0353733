/*
 * Declares the EPL2 driver, a TPdvETQClass subclass whose public overrides each return the command
 * for one step of a label job. The steps are the opening, the printer setup, the text, bar code,
 * QR code, line, box and image fields, the copies, and the upload and deletion of stored images.
 * The private helpers are usable only inside the class and build pieces shared by those commands.
 */
#pragma once

#include "labels/PdvETQClass.h"

// EPL2 (also the PPLB model). Positions and sizes are written in dots; every line of the job ends with LF.
class TPdvETQEpl2 : public TPdvETQClass
{
public:
    explicit TPdvETQEpl2(TPdvETQ *AOwner);

    QByteArray ComandoAbertura() override;
    QByteArray ComandoBackFeed() override;
    QByteArray ComandoGuilhotina() override;
    QByteArray ComandoTemperatura() override;
    QByteArray ComandoPaginaDeCodigo() override;
    QByteArray ComandoOrigemCoordenadas() override;
    QByteArray ComandoVelocidade() override;
    QByteArray ComandoLimparMemoria() override;
    QByteArray ComandoCopias(int NumCopias) override;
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
    // aNomeImagem is a non-const reference, so the upload can hand back the name under which the
    // image is stored.
    QByteArray ComandoCarregarImagem(QIODevice &aStream, QString &aNomeImagem, bool aFlipped,
                                     const QString &aTipo) override;
    // Unlike the other commands, the deletion is returned as QString rather than QByteArray,
    // matching the base signature it overrides.
    QString ComandoApagarImagem(const QString &NomeImagem) override;

private:
    QByteArray PosicaoEPL2(int aVertical, int aHorizontal) const;
    // Takes int64_t, wider than the int coordinates the public commands receive.
    QByteArray EmDots(int64_t valor) const;
    QByteArray RotacaoEPL2(TPdvETQOrientacao o) const;
    QByteArray MultiplicadorEPL2(int m) const;
    // Static, so quoting text depends on no setting of the instance.
    static QByteArray TextoEntreAspas(const QByteArray &texto);
    // Static like TextoEntreAspas, so the image name it returns does not depend on the instance
    // either.
    static QString NomeImagemEPL2(const QString &nome);
};
