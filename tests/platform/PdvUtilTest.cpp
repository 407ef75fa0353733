/*
 * Checks the platform helpers through their outputs on fixed inputs. Text helpers pad and cut to
 * fixed widths, keep ASCII digits or letters, and spread blanks over separators. Number helpers
 * format with Brazilian masks and parse text strictly or flexibly, falling back to a default.
 * Further tests cover dates, streams, paths, log appends and control-byte naming, and the last one
 * drives the local UTC offset through TZ.
 */
#include "platform/PdvException.h"
#include "platform/PdvUtil.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

TEST(PdvUtilTexto, FillAndCutToAFixedLength)
{
    // Cutting keeps the leftmost characters, so 123456 cut to 4 gives 1234, and InteiroComZeros
    // cuts the same way.
    EXPECT_EQ(CompletarEsquerda("12", 5, '0'), "00012");
    EXPECT_EQ(CompletarEsquerda("123456", 4, '0'), "1234");
    EXPECT_EQ(CompletarDireita("ab", 4), "ab  ");
    EXPECT_EQ(CompletarDireita("abcdef", 3), "abc");
    EXPECT_EQ(CompletarDireita("ab", 0), "");
    EXPECT_EQ(InteiroComZeros(7, 4), "0007");
    EXPECT_EQ(InteiroComZeros(12345, 4), "1234");
    // The minus sign counts toward the width, so -5 at width 4 takes two zeros; INT64_MIN at 20
    // fits exactly with 19 digits plus the sign.
    EXPECT_EQ(InteiroComZeros(-5, 4), "-005");
    EXPECT_EQ(InteiroComZeros(INT64_MIN, 20), "-9223372036854775808");
}

TEST(PdvUtilTexto, CharacterFilters)
{
    EXPECT_EQ(ManterDigitos("3510 1158-71"), "3510115871");
    EXPECT_EQ(ManterDigitos(QString::fromUtf8("1\u0661\uFF12")), "1"); // other scripts' digits are not 0-9
    // Only ASCII letters and digits survive, so ç, ã, '-', '_' and '.' are all dropped.
    EXPECT_EQ(ManterLetrasDigitos(QString::fromUtf8("Logo-ção_1.bmp")), "Logoo1bmp");
    EXPECT_TRUE(TemSoDigitos("0123"));
    EXPECT_FALSE(TemSoDigitos(""));
    EXPECT_FALSE(TemSoDigitos(" 1"));
    EXPECT_FALSE(TemSoDigitos("12a"));
    EXPECT_EQ(TirarZerosEsquerda("000"), "0");
    EXPECT_EQ(TirarZerosEsquerda("0012"), "12");
    EXPECT_EQ(TirarZerosEsquerda("100"), "100");
    EXPECT_EQ(TirarZerosEsquerda(""), "");
    // Positions are 1-based, with 0 for not found: the last "ab" in "abcab" starts at index 3, so
    // 4.
    EXPECT_EQ(PosicaoUltimaOcorrencia("ab", "abcab"), 4);
    EXPECT_EQ(PosicaoUltimaOcorrencia("x", "abc"), 0);
    EXPECT_EQ(PosicaoUltimaOcorrencia("", "abc"), 0);
    EXPECT_EQ(TextoEspacos(3), "   ");
    EXPECT_EQ(TextoEspacos(-2), "");
    EXPECT_TRUE(TextoVazio(""));
    EXPECT_FALSE(TextoVazio(" "));
    EXPECT_TRUE(TextoPreenchido(" "));
    EXPECT_EQ(TextoNativo(QString::fromUtf8("não")), QString::fromUtf8("não"));
}

TEST(PdvUtilTexto, DistribuirNosSeparadoresWidensSeparatorsLastOnesTakingTheRemainder)
{
    struct Case { QString texto; int colunas; QString esperado; } cases[] = {
        {"A|B|C", 9, "A   B   C"},
        {"A|B|C", 8, "A  B   C"},   // 5 blanks over 2 separators: the last gets 3
        {"A|B|C|D", 10, "A  B  C  D"},
        {"A|B|C|D", 8, "A B C  D"},
        {"A|B", 3, "A B"},          // already at the width: one blank per separator
        {" A|B ", 5, "A   B"},      // trimmed first
        {"ABC", 6, "ABC   "},       // no separator: padded on the right
        {"Total|123,45", 5, "Total"}, // cut before distributing
        {"A|B", 0, ""},
    };
    // The blanks needed are the width minus the visible characters, split evenly, with the
    // remainder going to the last separators. A|B|C|D at 8 has 4 blanks over 3 separators: one
    // each, plus one more on the last.
    for (const auto &c : cases)
        EXPECT_EQ(DistribuirNosSeparadores(c.texto, c.colunas), c.esperado) << c.texto.toStdString() << " " << c.colunas;
    EXPECT_EQ(DistribuirNosSeparadores("A;B", 5, ";", '.'), "A...B");
}

TEST(PdvUtilNumero, MasksInBrazilianNotation)
{
    // A comma in the number part turns on thousands grouping, written as a dot, and the mask's dot
    // marks the decimals, written as a comma. '#' is an optional digit and '0' a required one. ';'
    // splits the positive, negative and zero sections, and quoted text is copied as is.
    struct Case { QString mascara; double valor; QString esperado; } cases[] = {
        {",0.00", 1234.5, "1.234,50"},
        {"", 1234.5, "1.234,50"},
        {",0.000", 1234.5, "1.234,500"},
        {",0.00", -1234.5, "-1.234,50"},
        {",0.00", 1e9, "1.000.000.000,00"},
        {",0.00", 2.675, "2,68"},        // rounds as written, half away from zero
        {",0.00", -2.675, "-2,68"},
        {",0.00", 0.005, "0,01"},
        {",0.00", 999.995, "1.000,00"},
        {",0.00", -0.001, "0,00"},       // no "-0,00"
        {",0.00", 0, "0,00"},
        {"0", 2.5, "3"},
        {"0", 1234567, "1234567"},
        {"#,##0.###", 1234.5, "1.234,5"},
        {"#,##0.###", 3, "3"},
        {"#", 0, ""},
        {"0.0000", 0.1, "0,1000"},
        {"R$ ,0.00", 1234.5, "R$ 1.234,50"},
        {"R$ ,0.00;R$ -,0.00", -1234.5, "R$ -1.234,50"},
        {"R$ ,0.00;R$ -,0.00", 1234.5, "R$ 1.234,50"},
        {",0.00;(,0.00);zero", 0, "zero"},
        {",0.00;(,0.00);zero", -3, "(3,00)"},
        {"\"Total: \",0.00\" reais\"", 12, "Total: 12,00 reais"},
        {",0.00%", 12.5, "12,50%"},
    };
    // With a negative section the value loses its own sign, so -3 gives (3,00), and the minus in
    // R$ -1.234,50 comes from the mask.
    for (const auto &c : cases)
        EXPECT_EQ(NumeroFormatoBrasil(c.mascara, c.valor), c.esperado) << c.mascara.toStdString() << " " << c.valor;
    EXPECT_EQ(NumeroFormatoBrasil(1234.5), "1.234,50");
}

TEST(PdvUtilNumero, MaskBuildersAndDotDecimalFormatting)
{
    // Zero or negative decimals give a bare 0. Otherwise the mask gets that many zeros after the
    // dot and a leading comma, unless grouping is turned off.
    EXPECT_EQ(MascaraDecimais(0), "0");
    EXPECT_EQ(MascaraDecimais(-1), "0");
    EXPECT_EQ(MascaraDecimais(2), ",0.00");
    EXPECT_EQ(MascaraDecimais(3, false), "0.000");
    EXPECT_EQ(NumeroFormatoBrasil(MascaraDecimais(3), 1234.5), "1.234,500");
    // FloatComSeparador writes a dot by default and never groups thousands, even when the mask
    // asks for grouping.
    EXPECT_EQ(FloatComSeparador(3.1, "#0.00"), "3.10");
    EXPECT_EQ(FloatComSeparador(4, "#0.00"), "4.00");
    EXPECT_EQ(FloatComSeparador(1234.5, ",0.00"), "1234.50"); // no thousands separator
    EXPECT_EQ(FloatComSeparador(1234.5, "0.00", ','), "1234,50");
}

TEST(PdvUtilNumero, TextToNumber)
{
    struct Case { QString texto; double esperado; } padrao[] = {
        {"4.00", 4}, {"3,10", 3.1}, {" 12.5 ", 12.5}, {"-1", -1}, {"+5", 5}, {"0.001", 0.001},
        {"", -7}, {"abc", -7}, {"1.234,5", -7}, {"1.2.3", -7}, {".", -7}, {"-", -7}, {"1e5", -7}, {"1 2", -7},
    };
    // The strict reader trims blanks and takes one optional sign and at most one dot or comma as
    // the decimal mark. Anything else, grouping or exponents included, gives the default.
    for (const auto &c : padrao)
        EXPECT_DOUBLE_EQ(TextoParaFloatPadrao(c.texto, -7), c.esperado) << c.texto.toStdString();
    EXPECT_EQ(TextoParaFloatPadrao("x"), 0);

    // When both marks appear, the later one is the decimal mark, so 1.234,5 and 1,234.5 both give
    // 1234.5.
    EXPECT_DOUBLE_EQ(TextoParaFloatFlexivel("1.234,5"), 1234.5);
    EXPECT_DOUBLE_EQ(TextoParaFloatFlexivel("1,234.5"), 1234.5);
    EXPECT_DOUBLE_EQ(TextoParaFloatFlexivel("3.10"), 3.1);
    EXPECT_DOUBLE_EQ(TextoParaFloatFlexivel("3,10"), 3.1);
    EXPECT_THROW(TextoParaFloatFlexivel("x"), EConvertError);
    EXPECT_THROW(TextoParaFloatFlexivel(""), EConvertError);

    struct CaseInt { QString texto; int esperado; } inteiros[] = {
        {"12", 12}, {"-3", -3}, {"+7", 7}, {"  5", 5}, {"007", 7}, {"2147483647", 2147483647},
        {"-2147483648", INT32_MIN}, {"2147483648", -9}, {"99999999999999999999", -9}, {"5 ", -9}, {"1 2", -9},
        {"", -9}, {" ", -9}, {"-", -9}, {"+-1", -9}, {"0x1A", -9}, {"1.0", -9}, {"\t5", -9},
    };
    // Leading blanks are skipped, but trailing blanks and tabs are not. A value past the 32-bit
    // range gives the default instead of wrapping.
    for (const auto &c : inteiros)
        EXPECT_EQ(TextoParaInteiroPadrao(c.texto, -9), c.esperado) << c.texto.toStdString();
    EXPECT_EQ(TextoParaInteiroPadrao("x"), 0);

    // The integer in the text is divided by 10 to the given power, so 12345 with 2 gives 123.45.
    // Text that is not an integer gives 0.
    EXPECT_DOUBLE_EQ(DecimaisImplicitosParaFloat("12345", 2), 123.45);
    EXPECT_DOUBLE_EQ(DecimaisImplicitosParaFloat("5", 3), 0.005);
    EXPECT_DOUBLE_EQ(DecimaisImplicitosParaFloat("-150", 2), -1.5);
    EXPECT_DOUBLE_EQ(DecimaisImplicitosParaFloat("12", 0), 12);
    EXPECT_EQ(DecimaisImplicitosParaFloat("12a", 2), 0);
    EXPECT_EQ(DecimaisImplicitosParaFloat("", 2), 0);
}

TEST(PdvUtilData, DataComoTexto)
{
    const TDateTime dt = PdvDateTime::FromQDateTime(QDateTime(QDate(2021, 3, 5), QTime(7, 8, 9, 45)));
    EXPECT_EQ(DataComoTexto(dt), "05/03/2021");
    // Tokens match in either case: nn is minutes and zzz milliseconds, so 45 ms prints as 045.
    EXPECT_EQ(DataComoTexto(dt, "YYYY-MM-DD hh:nn:ss.zzz"), "2021-03-05 07:08:09.045");
    EXPECT_EQ(DataComoTexto(dt, "dd/mm/yy hh:mm"), "05/03/21 07:08"); // mm after an hour is minutes
    EXPECT_EQ(DataComoTexto(0), "");
}

TEST(PdvUtilArquivo, StreamsFoldersAndLog)
{
    QByteArray dados("abcdef");
    QBuffer buffer(&dados);
    ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
    buffer.seek(2);
    // Reads at most the count asked for, from the current position. After seeking to 2, four bytes
    // remain, and a read at the end gives an empty array.
    EXPECT_EQ(LerBytesDoStream(buffer, 10), "cdef");
    EXPECT_EQ(LerBytesDoStream(buffer, 3), "");

    struct
    {
        const char *arquivo, *esperado;
    } extensoes[] = {{"123-nfe.xml", "123-nfe.pdf"}, {"recibo", "recibo.pdf"}, {"/tmp/a.b/recibo", "/tmp/a.b/recibo.pdf"},
                     {"C:\\a.b\\recibo", "C:\\a.b\\recibo.pdf"}, {"recibo.pdf", "recibo.pdf"}, {"", ".pdf"}};
    // A dot inside a folder name is not an extension, whichever slash is used. A name without an
    // extension gets one, and an existing one is replaced.
    for (const auto &e : extensoes)
        EXPECT_EQ(TrocarExtensao(QString::fromUtf8(e.arquivo), ".pdf"), QString::fromUtf8(e.esperado)) << e.arquivo;
    EXPECT_EQ(ComBarraFinal("/tmp"), "/tmp/");
    EXPECT_EQ(ComBarraFinal("/tmp/"), "/tmp/");
    EXPECT_EQ(ComBarraFinal("C:\\pdf\\"), "C:\\pdf\\");
    EXPECT_EQ(ComBarraFinal(""), "");
    EXPECT_EQ(PastaDoExecutavel(), QCoreApplication::applicationDirPath() + "/");

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString arquivo = dir.filePath("etq.log");
    EXPECT_TRUE(AnexarLinhaLog(arquivo, QString::fromUtf8("-- ação")));
    EXPECT_TRUE(AnexarLinhaLog(arquivo, QByteArray("\x02L")));
    QFile f(arquivo);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Text lines are written as Latin-1, so ç and ã become the single bytes 0xE7 and 0xE3. Byte
    // lines are written raw, and each line ends in CR LF.
    EXPECT_EQ(f.readAll(), QByteArray("-- a\xE7\xE3o\r\n\x02L\r\n"));

    const QString semPasta = dir.filePath("nao/existe/etq.log");
    // A path whose folder is missing, or an empty path, makes the append fail.
    EXPECT_FALSE(AnexarLinhaLog(semPasta, QString("x")));
    EXPECT_FALSE(QDir(dir.filePath("nao")).exists()); // the folder is not created
    EXPECT_FALSE(AnexarLinhaLog(QString(), QString("x")));
}

TEST(PdvUtilArquivo, NomearBytesControle)
{
    QByteArray todos;
    for (int b : {0, 1, 2, 3, 5, 6, 8, 9, 10, 12, 13, 17, 21, 27, 28, 29})
        todos.append(char(b));
    // Named control bytes are written in brackets; byte 17 is named WAK.
    EXPECT_EQ(NomearBytesControle(todos),
              "[NUL][SOH][STX][ETX][ENQ][ACK][BS][TAB][LF][FF][CR][WAK][NAK][ESC][FS][GS]");
    // Other control bytes, and bytes from 127 up, appear as their decimal value in brackets, while
    // printable ASCII is copied.
    EXPECT_EQ(NomearBytesControle(QByteArray("\x04~ \x7F\xC8", 5)), "[4]~ [127][200]");
}

TEST(PdvUtilRelogio, DeslocamentoFusoLocalFollowsTheMachinesZone)
{
    const QByteArray antes = qgetenv("TZ");
    // In POSIX TZ syntax the number is what is added to local time to reach UTC, so 3 means three
    // hours behind UTC, giving -0300. tzset makes the C library reread TZ.
    qputenv("TZ", "<-03>3");
    tzset();
    EXPECT_EQ(DeslocamentoFusoLocal(), "-0300");
    qputenv("TZ", "<+0530>-5:30");
    tzset();
    EXPECT_EQ(DeslocamentoFusoLocal(), "+0530");
    // The earlier TZ is restored, or removed if it was unset, so later tests see the machine's
    // zone, whose offset is only checked for shape.
    if (antes.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", antes);
    tzset();
    EXPECT_TRUE(QRegularExpression("^[+-]\\d{4}$").match(DeslocamentoFusoLocal()).hasMatch());
}
