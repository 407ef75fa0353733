/*
 * Checks the text, digest and validation helpers against fixed expected outputs. The helpers
 * covered are ASCII flattening, code-page recoding, line-break normalisation, hex and big-endian
 * conversion, SHA-1, Base64, CRC-16 and CNPJ/CPF check digits. Each test feeds literal inputs and
 * compares exact results, so a changed table or rule shows up as a named failing case.
 */
#include "platform/PdvCharset.h"
#include "platform/PdvDigest.h"
#include "platform/PdvException.h"
#include "platform/PdvValidador.h"

#include <gtest/gtest.h>

TEST(PdvCharset, TextoAsciiSimplesKeepsLookAlikesAndBlanksTheRest)
{
    EXPECT_EQ(TextoAsciiSimples(QString::fromUtf8("Ação é Ñ ü ÿ Š")), "Acao e N u y S");
    // Tab and the euro sign are outside BS, LF, CR and 32-126; Ω is not in Windows-1252 and arrives as '?'.
    EXPECT_EQ(TextoAsciiSimples(QString::fromUtf8("a\tb€Ω")), "a b ?");
    // BS, LF and CR survive as control bytes, while DEL and 0x01 become spaces.
    EXPECT_EQ(TextoAsciiSimples(QByteArray("\b\n\r\x7F\x01", 5)), QByteArray("\b\n\r  "));
}

TEST(PdvCharset, RecodificarPaginaCodigoBetweenTheLabelPages)
{
    // Every case recodes from Windows-1252 to `destino`, and '?' marks a character the target page
    // lacks.
    struct Case { int destino; QByteArray entrada; QByteArray esperado; } cases[] = {
        {850, "\xE9\xC7", "\x82\x80"},     // é Ç
        {437, "\xE9\xE3", "\x82?"},        // ã is not in 437
        {860, "\xE3\xF5\xD5", "\x84\x94\x99"}, // ã õ Õ
        {852, "\xE9\xE7", "\x82\x87"},     // é ç
        {1250, "\xE9\xE3", "\xE9?"},       // é kept, ã not in 1250
        {1252, "\xE9\x80", "\xE9\x80"},    // same page: unchanged
        {850, "\x80", "?"},                // € not in 850
        {850, "abc\r\n", "abc\r\n"},
        {850, "", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(RecodificarPaginaCodigo(c.entrada, 1252, c.destino), c.esperado) << c.destino;
    // A byte Windows-1252 leaves undefined reads as '?'.
    EXPECT_EQ(RecodificarPaginaCodigo(QByteArray("a\x81"), 1252, 850), "a?");
    // The reverse direction also works: 0x82 is é in 850 and maps to 0xE9 in 1252.
    EXPECT_EQ(RecodificarPaginaCodigo(QByteArray("\x82"), 850, 1252), "\xE9");
    // An unknown page number throws EConvertError instead of returning bytes.
    EXPECT_THROW(RecodificarPaginaCodigo("x", 1252, 99999), EConvertError);
    EXPECT_EQ(AnsiDoSistema(), 1252);
}

TEST(PdvCharset, LineBreaksAndHexForms)
{
    EXPECT_EQ(NormalizarQuebrasLinha(QString("a\r\nb\rc\n"), QString("\r\n")), "a\r\nb\r\nc\r\n");
    // With no target given, every break style becomes "\n".
    EXPECT_EQ(NormalizarQuebrasLinha(QString("a\r\nb\rc")), "a\nb\nc");
    EXPECT_EQ(NormalizarQuebrasLinha(QByteArray("a\r\nb\n"), QByteArray("\r")), "a\rb\r");
    EXPECT_EQ(NormalizarQuebrasLinha(QString(" \r\n "), QString("\r")), " \r\n "); // blank: unchanged

    // Bytes below space and from 0x80 up are escaped as \xHH, while DEL and printable ASCII pass
    // through unchanged.
    EXPECT_EQ(EscaparBytesHexa(QByteArray("a\x01\xE7\x7F~")), "a\\x01\\xE7\x7F~");
    EXPECT_EQ(BytesParaHexa(QByteArray("\x01\xAB\xff")), "01ABFF");
    EXPECT_EQ(BytesBigEndianParaInteiro(QByteArray("\x01\x00", 2)), 256u);
    // Four 0xFF bytes give the largest 32-bit unsigned value, so a full four-byte input does not
    // overflow.
    EXPECT_EQ(BytesBigEndianParaInteiro(QByteArray("\xFF\xFF\xFF\xFF")), 4294967295u);
    EXPECT_EQ(BytesBigEndianParaInteiro(QByteArray()), 0u);

    QByteArray b;
    EXPECT_TRUE(TentarHexaParaBytes("41e9", b));
    EXPECT_EQ(b, "A\xE9");
    EXPECT_TRUE(TentarHexaParaBytes("414", b)); // last odd digit ignored
    EXPECT_EQ(b, "A");
    EXPECT_TRUE(TentarHexaParaBytes("", b));
    EXPECT_EQ(b, "");
    // A non-hex digit makes the call fail and leaves the output empty.
    EXPECT_FALSE(TentarHexaParaBytes("4G", b));
    EXPECT_EQ(b, "");
}

TEST(PdvDigest, KnownVectors)
{
    EXPECT_EQ(BytesParaHexa(ResumoSHA1("abc")), "A9993E364706816ABA3E25717850C26C9CD0D89D");
    EXPECT_EQ(Base64Padrao("Man"), "TWFu");
    EXPECT_EQ(Base64Padrao("Ma"), "TWE=");
    EXPECT_EQ(Base64Padrao(QByteArray("\xFB\xFF")), "+/8=");
    EXPECT_EQ(CRC16MSB("123456789"), 0x31C3);
    // Empty input returns 0, which implies a zero starting register.
    EXPECT_EQ(CRC16MSB(QByteArray()), 0);
    EXPECT_EQ(CRC16MSB(QByteArray("A")), 0x58E5);
}

TEST(PdvValidador, CnpjAndCpf)
{
    for (const char *valido : {"11.222.333/0001-81", "11222333000181", "58716523000119"})
        EXPECT_EQ(MensagemValidacaoCNPJ(valido), "") << valido;
    // Rejected inputs include a changed check digit, wrong lengths, all zeros, a letter and empty
    // text.
    for (const char *invalido : {"11222333000182", "11222333000191", "1122233300018", "112223330001810",
                                 "00000000000000", "11a22333000181", ""})
        EXPECT_NE(MensagemValidacaoCNPJ(invalido), "") << invalido;

    for (const char *valido : {"529.982.247-25", "52998224725", "11144477735"})
        EXPECT_EQ(MensagemValidacaoCPF(valido), "") << valido;
    // As with CNPJ, a wrong digit, short length, repeated digits, a letter and empty text are
    // refused.
    for (const char *invalido : {"52998224724", "52998224715", "5299822472", "11111111111", "529x98224725", ""})
        EXPECT_NE(MensagemValidacaoCPF(invalido), "") << invalido;
}
