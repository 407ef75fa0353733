#pragma once

#include <QByteArray>

#include <cstdint>

// Digests and encodings of the NFC-e QR code and the label image uploads.

// SHA-1 of the bytes: 20 raw bytes.
QByteArray ResumoSHA1(const QByteArray &dados);
// Standard Base64 (alphabet with "+" and "/", "=" padding, no line breaks).
QByteArray Base64Padrao(const QByteArray &dados);
// CRC-16 with polynomial 0x1021, initial value 0, most significant bit first, no final XOR.
uint16_t CRC16MSB(const QByteArray &dados);
