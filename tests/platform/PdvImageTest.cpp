// Image checks and the monochrome BMP raster of the label uploads.
#include "platform/PdvImage.h"
#include "support/ImagensTeste.h"

#include <QBuffer>

#include <gtest/gtest.h>

namespace {

struct Stream {
    QByteArray dados;
    QBuffer buf{&dados};
    explicit Stream(const QByteArray &d) : dados(d) { buf.open(QIODevice::ReadOnly); }
};

TEST(PdvImage, FormatChecks)
{
    Stream pcx8(MontarPcx(8, 1));
    EXPECT_TRUE(EhImagemPCX(pcx8.buf, false));
    EXPECT_FALSE(EhImagemPCX(pcx8.buf, true));
    Stream pcx1(MontarPcx(1, 1));
    EXPECT_TRUE(EhImagemPCX(pcx1.buf, true));
    Stream pcx3planos(MontarPcx(1, 3));
    EXPECT_FALSE(EhImagemPCX(pcx3planos.buf, true));

    Stream bm(QByteArray("bm") + MontarBmp1Bit(8, {QByteArray("\x01", 1)}).mid(2));
    EXPECT_FALSE(EhImagemBMP(bm.buf, false));
    Stream bmp1(MontarBmp1Bit(8, {QByteArray("\x01", 1)}));
    EXPECT_TRUE(EhImagemBMP(bmp1.buf, true));
    Stream bmp24(MontarBmp1Bit(8, {QByteArray("\x01", 1)}, false, 1, 24));
    EXPECT_TRUE(EhImagemBMP(bmp24.buf, false));
    EXPECT_FALSE(EhImagemBMP(bmp24.buf, true));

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
    EXPECT_EQ(w, 0);
    EXPECT_EQ(d, 0);
    EXPECT_TRUE(EhImagemPNG(dan.buf, false));
    EXPECT_FALSE(EhImagemPNG(dan.buf, true));
}

TEST(PdvImage, MonochromeBmpRaster)
{
    // 10 x 2, top row 0xA5 0x80, bottom row 0x01 0x40; 6 pad bits (mask 0x3F) set in each row's last byte.
    const QByteArray bmp = MontarBmp1Bit(10, {QByteArray("\xA5\x80", 2), QByteArray("\x01\x40", 2)});
    for (bool zeroSize : {false, true}) {
        Stream s(zeroSize ? MontarBmp1Bit(10, {QByteArray("\xA5\x80", 2), QByteArray("\x01\x40", 2)}, true) : bmp);
        int32_t largura = 0, altura = 0;
        QByteArray raster;
        BMPMonocromaticoParaRaster(s.buf, false, largura, altura, raster);
        EXPECT_EQ(largura, 16);
        EXPECT_EQ(altura, 2);
        EXPECT_EQ(raster, QByteArray("\xA5\xBF\x01\x7F", 4));
        BMPMonocromaticoParaRaster(s.buf, true, largura, altura, raster);
        EXPECT_EQ(raster, QByteArray("\x5A\x40\xFE\x80", 4));
    }
}

TEST(PdvImage, RasterRefusesWhatItCannotRead)
{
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
    EXPECT_EQ(mensagem(largo), QStringLiteral("Imagem não é BMP Monocromática"));
    QByteArray negativo = bmp;
    qToLittleEndian<qint32>(-8, negativo.data() + 18);
    EXPECT_EQ(mensagem(negativo), QStringLiteral("Largura do Bitmap [-8] inválida"));
}

} // namespace
