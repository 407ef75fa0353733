#pragma once

// Helpers the NF-e code shares: state (UF) codes, the 44-digit access key (layout, check digit, validation,
// fields), the layout's date-time and UTC-offset texts with the Brazilian daylight-saving rules, the
// decoding of an XML field's text, a search from a position and a two-way choice.
//
// The key functions first drop every character that is not a digit 0-9, so a key printed in groups of four
// reads like the plain key; ModeloDaChave and DocumentoEmitenteDaChave alone take 44 plain digits. Nothing
// here raises except the TimeZoneStr setter of TTimeZoneConf.

#include "platform/PdvDateTime.h"

#include <QString>

#include <cstdint>

// ---- States ----

// The UF of an IBGE state code; "DF" for the national codes 90 and 91; empty for any other code.
QString UFDoCodigo(int32_t codigo);
// True for the 27 state codes, 90 and 91.
bool CodigoUFValido(int32_t codigo);

// ---- Access key ----

// The modulus-11 check digit of the key's first 43 digits. True only when the text held exactly 43 digits;
// with more, the digit of the first 43 is still given; with fewer, the digit is 0.
bool CalcularDigitoChave(const QString &chave, int &digito);
// 44 digits, the right check digit, a valid state code, a valid year-month and a valid issuer CPF or CNPJ.
bool ChaveAcessoValida(const QString &chave);
// Four digits whose last two are a month 01 to 12.
bool AnoMesValido(const QString &texto);
bool CNPJValido(const QString &cnpj);
bool CPFValido(const QString &cpf);

// Positions 21-22 of a 44-digit key.
QString ModeloDaChave(const QString &chave);
// The issuer's CNPJ (positions 7-20) or, for an issuer with a CPF (models 55/65 with series 910-969, model 58
// with series 920-969), its CPF (positions 10-20); from a 44-digit key.
QString DocumentoEmitenteDaChave(const QString &chave);
// Integer fields; 0 when the digits are missing or no number. A model-59 key has its series in 23-31, its
// numeric code in 38-43 and no emission type (0).
int UFDaChave(const QString &chave);
int SerieDaChave(const QString &chave);
int CodigoNumericoDaChave(const QString &chave);
int TipoEmissaoDaChave(const QString &chave);
int DigitoDaChave(const QString &chave);

// ---- Date-time and offset texts ----

// YYYY-MM-DDThh:mm:ss, milliseconds dropped.
QString DataHoraISO(TDateTime dataHora);
// The number as text of exactly `largura` characters: zeros on the left, only the last characters kept
// (7 with 6 gives 000007; 1234567 with 6 gives 234567).
QString NumeroComZeros(int64_t numero, int largura);
// The machine's current offset as "-03:00".
QString DeslocamentoDoSistema();

enum TTimeZoneModoDeteccao : uint8_t { tzSistema, tzDFe, tzManual };

// How the UTC offset of a date-time is found: the machine's current offset, the state's offset by the
// Brazilian rules, or a fixed text.
class TTimeZoneConf
{
public:
    TTimeZoneConf() = default;

    TTimeZoneModoDeteccao ModoDeteccao() const { return m_modo; }
    // The same mode changes nothing; a mode other than tzManual empties TimeZoneStr; tzManual with an empty
    // TimeZoneStr fills it with the machine's offset.
    void setModoDeteccao(TTimeZoneModoDeteccao modo);

    const QString &TimeZoneStr() const { return m_timeZoneStr; }
    // Ignored (the text stays empty) unless the mode is tzManual; a blank value stores the machine's offset;
    // any other value must look like -03:00 or Exception is raised and the stored text kept.
    void setTimeZoneStr(const QString &valor);

    // Copies mode and text as they are, without the setters' checks.
    void Assign(const TTimeZoneConf &origem);

private:
    TTimeZoneModoDeteccao m_modo = tzSistema;
    QString m_timeZoneStr;
};

// The process-wide setting the offset functions read (created on first use, mode tzSistema).
TTimeZoneConf &FusoHorarioGlobal();

// The UTC offset for that state at that date-time, by the global setting's mode. In tzDFe the UF is
// compared exactly (upper case); "90", "91" and an empty UF count as "DF".
QString DeslocamentoUTC(const QString &uf, TDateTime dataHora);
// Whether daylight-saving time applies in that state (MT, MS, GO, MG, ES, RJ, SP, PR, SC, RS, DF) at that
// date-time: from the start day's midnight up to the end day's midnight, both included.
bool VigoraHorarioDeVerao(const QString &uf, TDateTime dataHora);
// The first day of the period starting in `ano`; the last day of the period ending in `ano`; 0 when there is
// none (no period starts from 2019 on, none ends after 2019).
TDateTime InicioDoVerao(int ano);
TDateTime FimDoVerao(int ano);
TDateTime PrimeiroDomingo(int ano, int mes);
TDateTime TerceiroDomingo(int ano, int mes);
TDateTime TercaDeCarnaval(int ano);
TDateTime DomingoDePascoa(int ano);

// ---- Text ----

// The decoded text of an XML field, as an XML parser gives it: the predefined entities, the decimal and
// hexadecimal character references and the accented-letter entities ("&eacute;") become their characters,
// each once; the text of a CDATA section is taken as it stands; blanks and control characters at both ends
// are trimmed. A reference that names no character stays as written.
QString TextoDoCampoXml(const QString &texto);
// 1-based position of the first `sub` at or after the 1-based `inicio`; 0 when there is none (or `sub` is
// empty).
int PosicaoAPartirDe(const QString &sub, const QString &texto, int inicio);

// A copy of the first value when the condition holds, otherwise of the second.
template <typename T>
T EscolherVariant(bool condicao, const T &primeiro, const T &segundo)
{
    return condicao ? primeiro : segundo;
}
