#pragma once

#include "labels/PdvETQZplII.h"

// EscLabel, a ZPL II dialect: adds media detection, label size, resolution and colour commands, writes no
// darkness or RFID command and uploads PNG images as they are.
class TPdvETQEscLabel : public TPdvETQZplII
{
public:
    explicit TPdvETQEscLabel(TPdvETQ *AOwner);

    QByteArray ComandoSensorMidia() override;
    QByteArray ComandoTamanhoEtiqueta() override;
    QByteArray ComandoTemperatura() override;
    QByteArray ComandoDensidade() override;
    QByteArray ComandoVelocidade() override;
    QByteArray NumeroConjuntoCaracteres(TPdvETQPaginaCodigo pagina) override;
    QByteArray ComandoCorCampo() override;
    QByteArray ComandoGravaRFIDHexaDecimal(const QString &aValue) override;
    QByteArray ComandoGravaRFIDASCII(const QString &aValue) override;
    QByteArray ComandoCarregarImagem(QIODevice &aStream, QString &aNomeImagem, bool aFlipped,
                                     const QString &aTipo) override;
};
