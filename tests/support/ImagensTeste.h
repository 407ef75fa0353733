#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QList>
#include <QtEndian>

// Small image files built byte by byte for the image checks and the label uploads.

// A one-bit BMP whose rows are given top row first, each padded to 4 bytes as a BMP stores them.
// `tamanhoDadosZero` writes 0 in the pixel-data size field (allowed by the format).
inline QByteArray MontarBmp1Bit(int largura, const QList<QByteArray> &linhasTopoPrimeiro, bool tamanhoDadosZero = false,
                                int planos = 1, int bits = 1)
{
    const int altura = int(linhasTopoPrimeiro.size());
    const int bytesLinha = (largura + 7) / 8;
    const int linhaGravada = (bytesLinha + 3) / 4 * 4;
    QByteArray pixels;
    for (int i = altura - 1; i >= 0; --i)
        pixels += linhasTopoPrimeiro[i].leftJustified(linhaGravada, '\0', true);
    const int offset = 14 + 40 + 8;
    QByteArray b(offset, '\0');
    auto u32 = [&b](int pos, quint32 v) { qToLittleEndian<quint32>(v, b.data() + pos); };
    auto u16 = [&b](int pos, quint16 v) { qToLittleEndian<quint16>(v, b.data() + pos); };
    b[0] = 'B';
    b[1] = 'M';
    u32(2, quint32(offset + pixels.size()));
    u32(10, quint32(offset));
    u32(14, 40);
    u32(18, quint32(largura));
    u32(22, quint32(altura));
    u16(26, quint16(planos));
    u16(28, quint16(bits));
    u32(34, tamanhoDadosZero ? 0 : quint32(pixels.size()));
    // palette: black, white
    b[58] = char(0xFF);
    b[59] = char(0xFF);
    b[60] = char(0xFF);
    return b + pixels;
}

// A PNG signature, an IHDR chunk with the given bit depth and colour type, and IEND (CRCs not computed:
// the checks do not examine them).
inline QByteArray MontarPngCabecalho(int largura, int altura, int profundidade, int tipoCor)
{
    QByteArray b("\x89PNG\r\n\x1a\n", 8);
    QByteArray ihdr(13, '\0');
    qToBigEndian<quint32>(quint32(largura), ihdr.data());
    qToBigEndian<quint32>(quint32(altura), ihdr.data() + 4);
    ihdr[8] = char(profundidade);
    ihdr[9] = char(tipoCor);
    QByteArray len(4, '\0');
    qToBigEndian<quint32>(13, len.data());
    b += len + "IHDR" + ihdr + QByteArray(4, '\0');
    b += QByteArray(4, '\0') + "IEND" + QByteArray(4, '\0');
    return b;
}

// A 128-byte PCX header (and a few data bytes) with the given bits per pixel and planes.
inline QByteArray MontarPcx(int bitsPorPixel, int planos)
{
    QByteArray b(128, '\0');
    b[0] = 10;
    b[1] = 5;
    b[2] = 1;
    b[3] = char(bitsPorPixel);
    b[65] = char(planos);
    return b + QByteArray("\xC1\xFF\xC1\x00", 4);
}

// A 21 x 21 checkerboard PNG standing in for a QR picture served by the web application.
inline QByteArray PngQrTeste()
{
    QImage img(21, 21, QImage::Format_RGB32);
    for (int y = 0; y < 21; ++y)
        for (int x = 0; x < 21; ++x)
            img.setPixel(x, y, (x + y) % 2 ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
    QByteArray png;
    QBuffer buf(&png);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    return png;
}
