/*
 * SHA-1 and Base64 come straight from Qt; CRC16MSB is a bitwise CRC-16 computed one bit at a time,
 * with no lookup table.
 */
#include "platform/PdvDigest.h"

#include <QCryptographicHash>

QByteArray ResumoSHA1(const QByteArray &dados)
{
    return QCryptographicHash::hash(dados, QCryptographicHash::Sha1);
}

QByteArray Base64Padrao(const QByteArray &dados)
{
    return dados.toBase64();
}

uint16_t CRC16MSB(const QByteArray &dados)
{
    uint16_t crc = 0;
    for (char ch : dados) {
        // Each byte is XORed into the high half of the register, and the eight shifts then fold it
        // in one bit at a time.
        crc ^= uint16_t(static_cast<unsigned char>(ch)) << 8;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x8000) ? uint16_t((crc << 1) ^ 0x1021) : uint16_t(crc << 1);
    }
    return crc;
}
