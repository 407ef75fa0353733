/*
 * Checks the text formatters for masks, phone numbers, CPF/CNPJ, state registrations, postal codes
 * and access keys. Each test feeds a table of inputs to one formatter and compares the text it
 * returns.
 */
#include "danfce/PdvFormatadores.h"

#include "DanfceTeste.h"

#include <gtest/gtest.h>

namespace {

// An input and its expected text, shared by the single-routine tables.
struct Caso
{
    const char *entrada;
    const char *esperado;
};

// Each "*" takes one character of the trimmed value, counting from the right, and other mask
// characters are copied. For "123" in "**.***", the five slots take 3 characters and 2 zeros,
// giving "00.123".
TEST(PreencherMascara, FillsFromTheRight)
{
    const struct
    {
        const char *valor, *mascara, *esperado;
    } casos[] = {
        {"123", "**.***", "00.123"},     // value used up: zeros
        {"1234567", "****", "4567"},     // surplus dropped from the left
        {"  12 ", "***", "012"},         // blanks around the value do not count
        {"12", "", ""},                  // no mask, no text
        {"", "*-*", "0-0"},
        {"ab", "(*)*", "(a)b"},
    };
    for (const auto &c : casos)
        EXPECT_EQ(PreencherMascara(S(c.valor), S(c.mascara)), S(c.esperado)) << c.valor << " in " << c.mascara;
}

// Only digits matter, and the layout follows their count. "123" is zero-padded to eight digits as
// "0000-0123". Input with no digits, or only zeros, gives empty text.
TEST(MascararTelefone, MaskByDigitCount)
{
    const Caso casos[] = {
        {"(11) 2345-6789", "(11)2345-6789"},
        {"0800 123 4567", "0800-123-4567"},  // toll-free: leading zero and "00" after the first digit
        {"011 2345 6789", "(11)2345-6789"},  // trunk zero before an area code is dropped
        {"2345-6789", "2345-6789"},
        {"12345678", "1234-5678"},
        {"123", "0000-0123"},
        {"92345-6789", "92345-6789"},
        {"11 92345-6789", "(11)92345-6789"},
        {"551123456789", "+55(11)2345-6789"},
        {"5511923456789", "+55(11)92345-6789"},
        {"55 0 11 92345-6789", "+55(11)92345-6789"}, // zeros after the country code are dropped
        {"", ""},
        {"0000", ""},
        {"sem telefone", ""},
    };
    for (const Caso &c : casos)
        EXPECT_EQ(MascararTelefone(S(c.entrada)), S(c.esperado)) << c.entrada;
}

// The default area code is used only when the number has none, and only its first two characters
// are used. A number that is all zeros stays empty.
TEST(MascararTelefone, DefaultAreaCodeOnlyForShortNumbers)
{
    EXPECT_EQ(MascararTelefone(S("2345-6789"), S("11")), S("(11)2345-6789"));
    EXPECT_EQ(MascararTelefone(S("92345-6789"), S("219")), S("(21)92345-6789")); // first two characters only
    EXPECT_EQ(MascararTelefone(S("(31) 2345-6789"), S("11")), S("(31)2345-6789"));
    EXPECT_EQ(MascararTelefone(S("0000"), S("11")), QString());
}

// CPF pads on the left to 11 digits and drops extra digits on the right. MascararDocumento uses
// CNPJ only for exactly 14 digits. Any other non-zero count is masked as CPF from the first 11
// digits, and no digits gives empty text.
TEST(MascararDocumentos, CpfCnpjAndEither)
{
    const struct
    {
        QString (*rotina)(const QString &);
        const char *entrada, *esperado;
    } casos[] = {
        {MascararCPF, "123", "000.000.001-23"},
        {MascararCPF, "123.456.789-09", "123.456.789-09"},
        {MascararCPF, "123456789012", "123.456.789-01"},
        {MascararCNPJ, "123456780001950", "12.345.678/0001-95"}, // 15 digits: the first 14
        {MascararCNPJ, "1", "00.000.000/0000-01"},
        {MascararDocumento, "", ""},
        {MascararDocumento, "não informado", ""},
        {MascararDocumento, "12345678909", "123.456.789-09"},
        {MascararDocumento, "123456789012", "123.456.789-01"},   // 12 digits: CPF from the first 11
        {MascararDocumento, "12.345.678/0001-95", "12.345.678/0001-95"},
        {MascararDocumento, "123456780001950", "123.456.780-00"}, // 15 digits are no CNPJ
    };
    for (const auto &c : casos)
        EXPECT_EQ(c.rotina(S(c.entrada)), S(c.esperado)) << c.entrada;
}

// The mask is chosen by state and, for PE, RN, RO and TO, also by the registration's length. An
// unknown state returns the input unchanged.
TEST(MascararInscricaoEstadual, EveryState)
{
    const struct
    {
        const char *uf, *ie, *esperado;
    } casos[] = {
        {"AC", "0100482300112", "01.004.823/001-12"},
        {"AL", "240000048", "240000048"},
        {"AP", "030123459", "030123459"},
        {"ES", "123456789", "123456789"},
        {"MA", "120000385", "120000385"},
        {"PI", "012345679", "012345679"},
        {"AM", "123456789", "12.345.678-9"},
        {"GO", "109876547", "10.987.654-7"},
        {"MS", "283456789", "28.345.678-9"},
        {"SE", "271234563", "27.123.456-3"},
        {"BA", "123456789", "1234567-89"},
        {"CE", "060000015", "06000001-5"},
        {"PB", "060000015", "06000001-5"},
        {"RR", "240066281", "24006628-1"},
        {"DF", "0730000100109", "07300001001-09"},
        {"MG", "0623079040081", "062.307.904/0081"},
        {"MT", "00130000019", "0013000001-9"},
        {"PA", "159999995", "15-999999-5"},
        {"PE", "18100100000049", "18.1.001.0000004-9"}, // longer than 9
        {"PE", "032141840", "0321418-40"},
        {"PR", "1234567850", "123.45678-50"},
        {"RJ", "12345678", "12.345.67-8"},
        {"RN", "2000400400", "20.0.040.040-0"},         // longer than 9
        {"RN", "200400401", "20.040.040-1"},
        {"RO", "00000000625213", "0000000062521-3"},    // longer than 13
        {"RO", "101625213", "101.62521-3"},
        {"RS", "2243658792", "224/3658792"},
        {"SC", "251040852", "251.040.852"},
        {"SP", "P011004243002", "P-01100424.3/002"},    // rural producer
        {"SP", "110042490114", "110.042.490.114"},
        {"TO", "29010227836", "29.01.022783-6"},        // exactly 11
        {"TO", "290102278", "29.010.227-8"},
        {"sp", "110042490114", "110.042.490.114"},      // state in lower case
        {"SC", "123", "000.000.123"},                   // short registration filled with zeros
        {"RN", "200.400.401", "02.0.040.040-1"},        // punctuation counts in the length that picks the mask
        {"XX", "P011004243002", "P011004243002"},
        {"", "123.456", "0123456"},
    };
    for (const auto &c : casos)
        EXPECT_EQ(MascararInscricaoEstadual(S(c.ie), S(c.uf)), S(c.esperado)) << c.uf << " " << c.ie;
}

// Any spelling of "isento", blanks included, comes back exactly as passed for every state.
TEST(MascararInscricaoEstadual, ExemptIsGivenBackAsPassed)
{
    for (const char *ie : {"ISENTO", "  isento ", "Isento"})
        for (const char *uf : {"SP", "RJ", "XX"})
            EXPECT_EQ(MascararInscricaoEstadual(S(ie), S(uf)), S(ie)) << ie << " " << uf;
}

// Fewer than five digits are padded to five on the left, then with zeros to eight on the right.
// Six or seven digits are padded on the left, and more than eight are cut to the first eight.
TEST(MascararCEP, ShortLongAndFiveDigits)
{
    const Caso casos[] = {
        {"1234", "01234-000"},   // fewer than five: left to five, then right to eight
        {"12345", "12345-000"},
        {"123456", "00123-456"},
        {"01310-100", "01310-100"},
        {"123456789", "12345-678"},
        {"", "00000-000"},
    };
    for (const Caso &c : casos)
        EXPECT_EQ(MascararCEP(S(c.entrada)), S(c.esperado)) << c.entrada;
    // The number is padded to eight digits, so 1001000 becomes "01001000" and then "01001-000".
    EXPECT_EQ(MascararCEPNumero(1001000), S("01001-000"));
    EXPECT_EQ(MascararCEPNumero(76801000), S("76801-000"));
}

// The 44 digits form 11 groups of four joined by single spaces, giving 44 + 10 = 54 characters.
TEST(AgruparChaveAcesso, ElevenGroupsOfFour)
{
    const QString chave = S("11223344556677889900112233445566778899001122");
    const QString agrupada = AgruparChaveAcesso(chave);
    EXPECT_EQ(agrupada, S("1122 3344 5566 7788 9900 1122 3344 5566 7788 9900 1122"));
    EXPECT_EQ(agrupada.size(), 54);
    EXPECT_EQ(AgruparChaveAcesso(S("NFe") + chave), agrupada); // only digits count
    EXPECT_EQ(AgruparChaveAcesso(S("12345")), S("1234 5"));
    EXPECT_EQ(AgruparChaveAcesso(QString()), QString());
}

} // namespace
