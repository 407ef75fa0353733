// Image checks and the monochrome BMP raster of the label uploads.
#include "platform/PdvImage.h"
#include "support/ImagensTeste.h"
#include "support/PdfText.h"

#include <QBuffer>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Checks the platform image helpers against small images built in memory. The helpers covered
// sniff PCX, BMP and PNG with and without a monochrome requirement, read the PNG header fields,
// turn a 1-bit BMP into a byte raster, and paint QR codes into a QImage. Stream wraps its own copy
// of the bytes in a read-only QBuffer; dados is declared before buf, so it exists when buf takes
// its address. The same Stream is reused across calls, which relies on the sniffers restoring the
// position and on the converter rereading the header itself.
struct Stream {
    QByteArray dados;
    QBuffer buf{&dados};
    explicit Stream(const QByteArray &d) : dados(d) { buf.open(QIODevice::ReadOnly); }
};

TEST(PdvImage, FormatChecks)
{
    Stream pcx8(MontarPcx(8, 1));
    // The flag demands a monochrome picture: an 8-bit PCX passes only the plain check, and a 1-bit
    // PCX with three planes fails the strict one.
    EXPECT_TRUE(EhImagemPCX(pcx8.buf, false));
    EXPECT_FALSE(EhImagemPCX(pcx8.buf, true));
    Stream pcx1(MontarPcx(1, 1));
    EXPECT_TRUE(EhImagemPCX(pcx1.buf, true));
    Stream pcx3planos(MontarPcx(1, 3));
    EXPECT_FALSE(EhImagemPCX(pcx3planos.buf, true));

    // These are the bytes of a valid BMP with only the two signature letters lowered, so the
    // signature must match exactly.
    Stream bm(QByteArray("bm") + MontarBmp1Bit(8, {QByteArray("\x01", 1)}).mid(2));
    EXPECT_FALSE(EhImagemBMP(bm.buf, false));
    Stream bmp1(MontarBmp1Bit(8, {QByteArray("\x01", 1)}));
    EXPECT_TRUE(EhImagemBMP(bmp1.buf, true));
    Stream bmp24(MontarBmp1Bit(8, {QByteArray("\x01", 1)}, false, 1, 24));
    EXPECT_TRUE(EhImagemBMP(bmp24.buf, false));
    EXPECT_FALSE(EhImagemBMP(bmp24.buf, true));

    // The helper's arguments are width, height, bit depth and colour type. Depth 8 with type 2 is
    // a colour PNG, so it passes only without the flag.
    Stream png8(MontarPngCabecalho(4, 4, 8, 2));
    EXPECT_TRUE(EhImagemPNG(png8.buf, false));
    EXPECT_FALSE(EhImagemPNG(png8.buf, true));
    Stream png1(MontarPngCabecalho(4, 4, 1, 0));
    EXPECT_TRUE(EhImagemPNG(png1.buf, true));
    Stream gif(QByteArray("GIF89a\x01\x00\x01\x00", 10));
    EXPECT_FALSE(EhImagemPNG(gif.buf, false));
    EXPECT_FALSE(EhImagemPNG(gif.buf, true));
    EXPECT_FALSE(EhImagemPCX(gif.buf, false));
    EXPECT_FALSE(EhImagemBMP(gif.buf, false));
}

TEST(PdvImage, ChecksLeaveTheStreamWhereItWas)
{
    Stream png(MontarPngCabecalho(4, 4, 1, 0));
    Stream bmp(MontarBmp1Bit(8, {QByteArray("\x01", 1)}));
    Stream pcx(MontarPcx(1, 1));
    Stream curto(QByteArray("BM", 2));
    // Each stream is parked half-way and run through all three sniffers. It must end where it
    // started, whether a check matched, failed or threw EReadError on input too short for its
    // header fields.
    for (Stream *s : {&png, &bmp, &pcx, &curto}) {
        s->buf.seek(s->dados.size() / 2);
        EhImagemPNG(s->buf, true);
        try {
            EhImagemBMP(s->buf, true);
        } catch (const EReadError &) {
        }
        try {
            EhImagemPCX(s->buf, true);
        } catch (const EReadError &) {
        }
        EXPECT_EQ(s->buf.pos(), s->dados.size() / 2);
    }
    // A stream shorter than the fields read is a read error, position restored.
    curto.buf.seek(1);
    EXPECT_THROW(EhImagemBMP(curto.buf, true), EReadError);
    EXPECT_EQ(curto.buf.pos(), 1);
}

TEST(PdvImage, PngHeaderFieldsAndDamage)
{
    Stream png(MontarPngCabecalho(300, 20, 1, 3));
    int32_t w, h;
    uint8_t d, c, comp, f, i;
    // The seven outputs are filled from the IHDR fields: two 32-bit sizes, then five single bytes.
    LerCabecalhoPNG(png.buf, w, h, d, c, comp, f, i);
    EXPECT_EQ(w, 300);
    EXPECT_EQ(h, 20);
    EXPECT_EQ(d, 1);
    EXPECT_EQ(c, 3);
    Stream nao(QByteArray("nada"));
    try {
        LerCabecalhoPNG(nao.buf, w, h, d, c, comp, f, i);
        ADD_FAILURE() << "no exception";
    } catch (const EPdvImage &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Imagem não é PNG"));
    }
    // A chunk length far beyond the stream: the walk ends, the outputs stay 0, nothing is allocated for it.
    QByteArray danificado("\x89PNG\r\n\x1a\n\x7F\xFF\xFF\xF0IDAT", 16);
    Stream dan(danificado);
    LerCabecalhoPNG(dan.buf, w, h, d, c, comp, f, i);
    // w still held 300 from the first read, so this 0 shows that the reader clears its outputs
    // before walking the chunks.
    EXPECT_EQ(w, 0);
    EXPECT_EQ(d, 0);
    // The signature alone satisfies the plain check. The strict check needs depth 1, and no depth
    // was read here.
    EXPECT_TRUE(EhImagemPNG(dan.buf, false));
    EXPECT_FALSE(EhImagemPNG(dan.buf, true));
}

TEST(PdvImage, MonochromeBmpRaster)
{
    // 10 x 2, top row 0xA5 0x80, bottom row 0x01 0x40; 6 pad bits (mask 0x3F) set in each row's last byte.
    const QByteArray bmp = MontarBmp1Bit(10, {QByteArray("\xA5\x80", 2), QByteArray("\x01\x40", 2)});
    // The second pass builds the same picture with the helper's extra flag set, and the output
    // must be identical.
    for (bool zeroSize : {false, true}) {
        Stream s(zeroSize ? MontarBmp1Bit(10, {QByteArray("\xA5\x80", 2), QByteArray("\x01\x40", 2)}, true) : bmp);
        int32_t largura = 0, altura = 0;
        QByteArray raster;
        BMPMonocromaticoParaRaster(s.buf, false, largura, altura, raster);
        // The width comes back rounded up to whole bytes: 10 pixels take 2 bytes per row, reported
        // as 16.
        EXPECT_EQ(largura, 16);
        EXPECT_EQ(altura, 2);
        // Padding bits come out as stored, so 0x80 | 0x3F = 0xBF and 0x40 | 0x3F = 0x7F.
        EXPECT_EQ(raster, QByteArray("\xA5\xBF\x01\x7F", 4));
        // This second call on the same buffer reads the header again. The true flag complements
        // every byte, padding included, so 0xA5 becomes 0x5A and 0xBF becomes 0x40.
        BMPMonocromaticoParaRaster(s.buf, true, largura, altura, raster);
        EXPECT_EQ(raster, QByteArray("\x5A\x40\xFE\x80", 4));
    }
}

TEST(PdvImage, RasterRefusesWhatItCannotRead)
{
    // Runs the converter on a private copy and returns the exception message, or an empty string
    // on success.
    auto mensagem = [](const QByteArray &dados) {
        QByteArray d = dados;
        QBuffer b(&d);
        b.open(QIODevice::ReadOnly);
        int32_t w, h;
        QByteArray r;
        try {
            BMPMonocromaticoParaRaster(b, false, w, h, r);
        } catch (const Exception &e) {
            return e.Message();
        }
        return QString();
    };
    QByteArray bmp = MontarBmp1Bit(8, {QByteArray("\x01", 1), QByteArray("\x02", 1)});
    EXPECT_EQ(mensagem(MontarBmp1Bit(8, {QByteArray("\x01", 1)}, false, 1, 24)), QStringLiteral("Imagem não é BMP Monocromática"));

    QByteArray zero = bmp;
    // Offset 22 is the height field of the BMP info header and offset 18 its width; each copy
    // patches one of them.
    qToLittleEndian<qint32>(0, zero.data() + 22);
    EXPECT_EQ(mensagem(zero), QStringLiteral("Altura do Bitmap [0] inválida"));
    QByteArray topDown = bmp;
    qToLittleEndian<qint32>(-2, topDown.data() + 22);
    EXPECT_EQ(mensagem(topDown), QStringLiteral("Altura do Bitmap [-2] inválida"));

    // A height far beyond the pixel data would give rows of no bytes and never end: refused.
    QByteArray alto = bmp;
    qToLittleEndian<qint32>(1000000, alto.data() + 22);
    EXPECT_EQ(mensagem(alto), QStringLiteral("Altura do Bitmap [1000000] inválida"));
    // A width wider than the stored rows would read across rows and could blow the raster up: refused.
    QByteArray largo = bmp;
    qToLittleEndian<qint32>(2000000000, largo.data() + 18);
    // An oversized width is reported as not monochrome, while a negative width is named with its
    // value.
    EXPECT_EQ(mensagem(largo), QStringLiteral("Imagem não é BMP Monocromática"));
    QByteArray negativo = bmp;
    qToLittleEndian<qint32>(-8, negativo.data() + 18);
    EXPECT_EQ(mensagem(negativo), QStringLiteral("Largura do Bitmap [-8] inválida"));
}

} // namespace

TEST(PdvImage, QrCodeIsOnePixelPerModuleWithAOneModuleWhiteBorder)
{
    struct Caso
    {
        QString texto;
        int modulos;
    } casos[] = {
        {QStringLiteral("abc"), 21},                 // version 1 holds 17 bytes at level L
        {QString(18, QLatin1Char('x')), 25},         // one byte more takes version 2
        {QStringLiteral("Ação nº 1 – preço"), 25},   // 22 bytes of UTF-8
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.texto.toStdString());
        QImage qr;
        PintarQRCode(c.texto, qr);
        // The image has one pixel per module plus a one-pixel border on each side, so 21 modules
        // give 23 pixels.
        ASSERT_EQ(qr.width(), c.modulos + 2);
        ASSERT_EQ(qr.height(), c.modulos + 2);
        for (int i = 0; i < qr.width(); ++i) {
            EXPECT_EQ(qr.pixel(i, 0), qRgb(255, 255, 255));
            EXPECT_EQ(qr.pixel(i, qr.height() - 1), qRgb(255, 255, 255));
            EXPECT_EQ(qr.pixel(0, i), qRgb(255, 255, 255));
            EXPECT_EQ(qr.pixel(qr.width() - 1, i), qRgb(255, 255, 255));
        }
        // The finder pattern's corner: a dark ring, a light ring, a dark core.
        EXPECT_EQ(qr.pixel(1, 1), qRgb(0, 0, 0));
        EXPECT_EQ(qr.pixel(2, 2), qRgb(255, 255, 255));
        EXPECT_EQ(qr.pixel(4, 4), qRgb(0, 0, 0));
        for (int y = 0; y < qr.height(); ++y)
            for (int x = 0; x < qr.width(); ++x)
                ASSERT_TRUE(qr.pixel(x, y) == qRgb(0, 0, 0) || qr.pixel(x, y) == qRgb(255, 255, 255));

        // Read back: the symbol holds the text's UTF-8 bytes, no byte-order mark.
        QTemporaryDir dir;
        const QString png = dir.filePath("qr.png");
        // The image is scaled eight times with nearest-neighbour sampling, so the decoder gets
        // sharp modules with no grey edges.
        ASSERT_TRUE(qr.scaled(qr.size() * 8, Qt::IgnoreAspectRatio, Qt::FastTransformation).save(png));
        EXPECT_EQ(pdftest::DecodeBarcodes(png).toStdString(), c.texto.toStdString());
    }
}

TEST(PdvImage, QrCodeRefusesEmptyAndOversizedTexts)
{
    // Any refused text must leave this red picture in the target.
    QImage antes(3, 3, QImage::Format_RGB32);
    antes.fill(Qt::red);
    struct Caso
    {
        QString texto;
        const char *mensagem;
    } casos[] = {
        {QString(), "QR Code sem texto"},
        {QString(2954, QLatin1Char('x')), "Texto longo demais para um QR Code (2954 bytes)"},
    };
    for (const Caso &c : casos) {
        QImage qr = antes;
        try {
            PintarQRCode(c.texto, qr);
            ADD_FAILURE() << c.mensagem;
        } catch (const EPdvImage &e) {
            EXPECT_EQ(e.Message(), QString::fromUtf8(c.mensagem));
        }
        EXPECT_EQ(qr, antes) << "the target keeps its picture";
    }
    // The largest byte text a symbol holds at level L still paints.
    QImage qr;
    PintarQRCode(QString(2953, QLatin1Char('x')), qr);
    // 177 modules, 4 x 40 + 17, is the side of the largest symbol.
    EXPECT_EQ(qr.width(), 177 + 2);
}
