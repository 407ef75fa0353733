#pragma once

#include "platform/PdvException.h"

#include <QByteArray>
#include <QString>

#include <cstdint>

class QIODevice;
class QImage;

// Small image routines shared by the receipts and the label languages: format checks of a stream (PCX,
// BMP, PNG, optionally monochrome) that leave the stream where it was, the PNG header reader and the
// conversion of a monochrome BMP into packed raster rows for the label printers' stored images.

class EPdvImage : public EPdvException
{
public:
    using EPdvException::EPdvException;
};

// Raised when a check needs bytes beyond the end of the stream.
class EReadError : public Exception
{
public:
    using Exception::Exception;
};

// True when the byte at offset 0 is 10; with `monocromatico`, also one bit per pixel and one plane.
bool EhImagemPCX(QIODevice &stream, bool monocromatico = false);
// True when the stream starts with "BM"; with `monocromatico`, also one plane and one bit per pixel.
bool EhImagemBMP(QIODevice &stream, bool monocromatico = false);
// True for a stream with the PNG signature; with `monocromatico`, only when the header's bit depth is 1.
// Never raises.
bool EhImagemPNG(QIODevice &stream, bool monocromatico = false);

// Reads the IHDR fields of a PNG (all 0 when the walk finds no well-formed IHDR). Raises EPdvImage
// "Imagem não é PNG" without the signature. The stream position is restored.
void LerCabecalhoPNG(QIODevice &stream, int32_t &largura, int32_t &altura, uint8_t &profundidade,
                     uint8_t &tipoCor, uint8_t &compressao, uint8_t &filtro, uint8_t &entrelacamento);
// One chunk from the current position: length, and when it is above 0 the type, the data and the CRC
// (read, not checked). A chunk cut short by the end of the stream gives what was there.
void LerChunkPNG(QIODevice &stream, int32_t &tamanho, QByteArray &tipo, QByteArray &dados);

// A one-plane, one-bit BMP as raster rows, top row first, ceil(width / 8) bytes per row, most significant
// bit leftmost, the bits beyond the width set to 1 and then every bit flipped when `inverter` is set.
// `larguraDots` receives the width padded to whole bytes, `altura` the height.
void BMPMonocromaticoParaRaster(QIODevice &stream, bool inverter, int32_t &larguraDots, int32_t &altura,
                                QByteArray &raster);

// Text encodings the QR-code painter can give its encoder (the receipts use UTF-8 without byte-order mark).
enum TQRCodeEncoding : uint8_t { qrUTF8NoBOM, qrUTF8BOM };

// Paints the text as a QR code (error correction level L, byte mode) into `bitmap`: one pixel per module,
// a quiet zone of one module all round, black modules on white. The picture is meant to be scaled by the
// box that shows it, without smoothing. Raises EPdvImage for an empty text or one too long for a QR code;
// `bitmap` is left as it was then.
void PintarQRCode(const QString &texto, QImage &bitmap, TQRCodeEncoding encoding = qrUTF8NoBOM);
