#include "platform/PdvImage.h"

#include <QIODevice>
#include <QImage>

#include <qrencode.h>

#include <cerrno>
#include <memory>

#include <cmath>

namespace {

const QString kLeituraStream = QStringLiteral("Erro de leitura do stream");

// Puts the stream back where the caller had it, whatever way the check leaves.
class PosicaoGuardada
{
public:
    explicit PosicaoGuardada(QIODevice &stream) : m_stream(stream), m_pos(stream.pos()) {}
    ~PosicaoGuardada() { m_stream.seek(m_pos); }
    PosicaoGuardada(const PosicaoGuardada &) = delete;
    PosicaoGuardada &operator=(const PosicaoGuardada &) = delete;

private:
    QIODevice &m_stream;
    qint64 m_pos;
};

// Exactly `n` bytes at an absolute offset, or the stream read error.
QByteArray LerEm(QIODevice &stream, qint64 offset, qint64 n)
{
    if (offset < 0 || n < 0 || offset + n > stream.size() || !stream.seek(offset))
        throw EReadError(kLeituraStream);
    const QByteArray dados = stream.read(n);
    if (dados.size() != n)
        throw EReadError(kLeituraStream);
    return dados;
}

uint8_t Byte(const QByteArray &b, int i) { return static_cast<uint8_t>(b.at(i)); }

uint32_t LittleEndian32(const QByteArray &b)
{
    return uint32_t(Byte(b, 0)) | uint32_t(Byte(b, 1)) << 8 | uint32_t(Byte(b, 2)) << 16 | uint32_t(Byte(b, 3)) << 24;
}

uint16_t LittleEndian16(const QByteArray &b) { return uint16_t(Byte(b, 0) | Byte(b, 1) << 8); }

uint32_t BigEndian32(const QByteArray &b)
{
    return uint32_t(Byte(b, 0)) << 24 | uint32_t(Byte(b, 1)) << 16 | uint32_t(Byte(b, 2)) << 8 | uint32_t(Byte(b, 3));
}

const QByteArray kAssinaturaPNG("\x89PNG\r\n\x1a\n", 8);

} // namespace

bool EhImagemPCX(QIODevice &stream, bool monocromatico)
{
    PosicaoGuardada guarda(stream);
    bool ok = Byte(LerEm(stream, 0, 1), 0) == 10;
    if (ok && monocromatico)
        ok = Byte(LerEm(stream, 3, 1), 0) == 1 && Byte(LerEm(stream, 65, 1), 0) == 1;
    return ok;
}

bool EhImagemBMP(QIODevice &stream, bool monocromatico)
{
    PosicaoGuardada guarda(stream);
    bool ok = LerEm(stream, 0, 2) == QByteArrayLiteral("BM");
    if (ok && monocromatico)
        ok = LittleEndian16(LerEm(stream, 26, 2)) == 1 && LittleEndian16(LerEm(stream, 28, 2)) == 1;
    return ok;
}

void LerChunkPNG(QIODevice &stream, int32_t &tamanho, QByteArray &tipo, QByteArray &dados)
{
    tamanho = 0;
    tipo.clear();
    dados.clear();
    const QByteArray len = stream.read(4);
    if (len.size() != 4)
        return; // the end of the stream ends the walk like a zero length
    const uint32_t n = BigEndian32(len);
    // A length beyond what a chunk can hold is damage: the walk ends here.
    if (n == 0 || n > 0x7FFFFFFFu)
        return;
    tamanho = int32_t(n);
    tipo = stream.read(4);
    // Only what the stream still holds is read, so a damaged length cannot ask for more memory than that.
    const qint64 resta = std::max<qint64>(0, stream.size() - stream.pos());
    dados = stream.read(std::min<qint64>(n, resta));
    stream.read(4); // CRC, not examined
}

void LerCabecalhoPNG(QIODevice &stream, int32_t &largura, int32_t &altura, uint8_t &profundidade,
                     uint8_t &tipoCor, uint8_t &compressao, uint8_t &filtro, uint8_t &entrelacamento)
{
    largura = altura = 0;
    profundidade = tipoCor = compressao = filtro = entrelacamento = 0;
    PosicaoGuardada guarda(stream);
    if (!stream.seek(0) || stream.read(8) != kAssinaturaPNG)
        throw EPdvImage(QStringLiteral("Imagem não é PNG"));

    int32_t tamanho = 0;
    QByteArray tipo, dados;
    for (;;) {
        LerChunkPNG(stream, tamanho, tipo, dados);
        if (tamanho == 0 || tipo == "IHDR" || tipo == "IEND" || stream.atEnd())
            break;
    }
    if (tipo == "IHDR" && tamanho == 13 && dados.size() == 13) {
        largura = int32_t(BigEndian32(dados.mid(0, 4)));
        altura = int32_t(BigEndian32(dados.mid(4, 4)));
        profundidade = Byte(dados, 8);
        tipoCor = Byte(dados, 9);
        compressao = Byte(dados, 10);
        filtro = Byte(dados, 11);
        entrelacamento = Byte(dados, 12);
    }
}

bool EhImagemPNG(QIODevice &stream, bool monocromatico)
{
    int32_t largura, altura;
    uint8_t profundidade, tipoCor, compressao, filtro, entrelacamento;
    try {
        LerCabecalhoPNG(stream, largura, altura, profundidade, tipoCor, compressao, filtro, entrelacamento);
    } catch (const std::exception &) {
        return false;
    }
    return profundidade == 1 || !monocromatico;
}

void BMPMonocromaticoParaRaster(QIODevice &stream, bool inverter, int32_t &larguraDots, int32_t &altura,
                                QByteArray &raster)
{
    raster.clear();
    larguraDots = 0;
    altura = 0;
    const QString naoMonocromatica = QStringLiteral("Imagem não é BMP Monocromática");
    if (!EhImagemBMP(stream, true))
        throw EPdvImage(naoMonocromatica);

    const qint64 offset = LittleEndian32(LerEm(stream, 10, 4));
    qint64 tamanho = LittleEndian32(LerEm(stream, 34, 4));
    const int32_t largura = int32_t(LittleEndian32(LerEm(stream, 18, 4)));
    altura = int32_t(LittleEndian32(LerEm(stream, 22, 4)));
    if (altura < 1)
        throw EPdvImage(QStringLiteral("Altura do Bitmap [%1] inválida").arg(altura));
    // A negative width would make every row a negative count of bytes.
    if (largura < 0)
        throw EPdvImage(QStringLiteral("Largura do Bitmap [%1] inválida").arg(largura));

    const qint64 bytesLinha = largura / 8 + (largura % 8 ? 1 : 0);
    larguraDots = int32_t(bytesLinha * 8);
    uint8_t mascara = 0;
    const int bitsSobra = int(bytesLinha * 8 - largura);
    if (bitsSobra > 0)
        mascara = uint8_t((1u << bitsSobra) - 1u);

    const qint64 tamanhoStream = stream.size();
    if (tamanho == 0)
        tamanho = tamanhoStream - offset;

    const double bitsPorLinha = double(tamanho) * 8.0 / double(altura);
    const qint64 bitsInteiros = qint64(std::trunc(bitsPorLinha));
    const qint64 linhaGravada = bitsInteiros / 8 + (bitsInteiros % 8 ? 1 : 0);
    // Fewer than one stored byte per row (a height far beyond the data) would never move the walk on.
    if (linhaGravada < 1)
        throw EPdvImage(QStringLiteral("Altura do Bitmap [%1] inválida").arg(altura));
    // A row wider than the stored row is a damaged header; reading it would take each row's bytes from
    // the rows below it and could make the raster far larger than the file.
    if (bytesLinha > linhaGravada)
        throw EPdvImage(naoMonocromatica);
    if (bitsPorLinha != double(bitsInteiros))
        tamanho = linhaGravada * altura;

    qint64 fim = std::min(offset + tamanho - 1, tamanhoStream - 1);
    raster.reserve(int(std::min<qint64>(qint64(altura) * bytesLinha, tamanhoStream)));
    while (fim >= offset) {
        const qint64 inicio = fim - (linhaGravada - 1);
        const QByteArray linha = LerEm(stream, inicio, bytesLinha);
        for (qint64 i = 0; i < bytesLinha; ++i) {
            uint8_t b = Byte(linha, int(i));
            if (i == bytesLinha - 1)
                b |= mascara;
            if (inverter)
                b = uint8_t(~b);
            raster.append(char(b));
        }
        fim = inicio - 1;
    }
}

void PintarQRCode(const QString &texto, QImage &bitmap, TQRCodeEncoding encoding)
{
    QByteArray dados = texto.toUtf8();
    if (encoding == qrUTF8BOM)
        dados.prepend("\xEF\xBB\xBF");
    if (dados.isEmpty())
        throw EPdvImage(QStringLiteral("QR Code sem texto"));
    // Byte mode over the exact bytes (a text with NUL characters included); version chosen by the encoder.
    errno = 0;
    std::unique_ptr<QRcode, decltype(&QRcode_free)> codigo(
        QRcode_encodeData(int(dados.size()), reinterpret_cast<const unsigned char *>(dados.constData()), 0, QR_ECLEVEL_L),
        &QRcode_free);
    if (!codigo) {
        if (errno == ERANGE)
            throw EPdvImage(QStringLiteral("Texto longo demais para um QR Code (%1 bytes)").arg(dados.size()));
        throw EPdvImage(QStringLiteral("Não foi possível gerar o QR Code"));
    }
    constexpr int kZonaLivre = 1;
    const int modulos = codigo->width;
    const int lado = modulos + 2 * kZonaLivre;
    QImage imagem(lado, lado, QImage::Format_RGB32);
    imagem.fill(qRgb(255, 255, 255));
    for (int y = 0; y < modulos; ++y) {
        QRgb *linha = reinterpret_cast<QRgb *>(imagem.scanLine(y + kZonaLivre));
        for (int x = 0; x < modulos; ++x)
            if (codigo->data[y * modulos + x] & 1)
                linha[x + kZonaLivre] = qRgb(0, 0, 0);
    }
    bitmap = imagem;
}
