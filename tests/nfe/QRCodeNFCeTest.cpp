// The NFC-e QR-code text and consultation address, cross-checked with another project's published vectors.
#include "nfe/PdvNFe.h"
#include "nfe/dfeAuxiliar.h"
#include "platform/CodePage.h"
#include "platform/PdvCharset.h"
#include "platform/PdvDateTime.h"
#include "platform/PdvDigest.h"
#include "platform/PdvException.h"

#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

QString S(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// Builds a local date and time, without milliseconds, in the program's numeric form that
// GetURLQRCode takes.
double DataHora(int a, int m, int d, int h, int n, int s)
{
    return PdvDateTime::FromQDateTime(QDateTime(QDate(a, m, d), QTime(h, n, s)));
}

// Hashes the text's Windows-1252 bytes with SHA-1 and returns them as hexadecimal. BytesParaHexa
// writes upper case, matching the hash the QR text carries.
QString Sha1(const QString &texto)
{
    return BytesParaHexa(ResumoSHA1(CodePage::ToCp1252(texto)));
}

// Each test gets its own TPdvNFe, a temporary folder for services files, and a copy of the global
// time-zone setting taken before the test changes it.
class QRCodeTest : public ::testing::Test
{
protected:
    TPdvNFe pdv;
    QTemporaryDir dir;
    TTimeZoneConf fusoAntes;

    void SetUp() override
    {
        // Saved before the setters below run, so TearDown puts back exactly what the previous test
        // left.
        fusoAntes.Assign(FusoHorarioGlobal());
        // The offset written into the text is the time-zone setting's: a fixed one, so the texts are known.
        FusoHorarioGlobal().setModoDeteccao(tzManual);
        FusoHorarioGlobal().setTimeZoneStr(S("-03:00"));
        // Points to a path that does not exist in the temporary folder, so no services file
        // replaces the stored table.
        pdv.Configuracoes().Arquivos.IniServicos = dir.filePath(S("nao-existe.ini"));
        pdv.Configuracoes().Geral.ModeloDF = moNFCe;
        // With veqr000 and layout 4.00, the text follows the version 1 format (nVersao=100). Tests
        // that set no other version rely on this.
        pdv.Configuracoes().Geral.VersaoQRCode = veqr000;
    }
    void TearDown() override { FusoHorarioGlobal().Assign(fusoAntes); }

    // Defaults for one QR call: SP (35), homologation, emission 2020-01-02 10:20:30, total 10 and
    // digest "abc=" at layout 4. Each test changes only the fields it checks.
    struct Dados
    {
        int cUF = 35;
        TdfeTipoAmbiente amb = taHomologacao;
        // The "NFe" prefix does not reach the text: chNFe carries only the 44 digits.
        QString chave = S("NFe35200100000000000191650010000000011000000010");
        QString dest;
        double emissao = DataHora(2020, 1, 2, 10, 20, 30);
        Currency vNF = Currency(10);
        Currency vICMS = Currency(0);
        QString digest = S("abc=");
        double versao = 4;
    };
    QString QR(const Dados &d)
    {
        return pdv.GetURLQRCode(d.cUF, d.amb, d.chave, d.dest, d.emissao, d.vNF, d.vICMS, d.digest, d.versao);
    }
    // Only writes the file and points the configuration at it. A TPdvNFe that has already read its
    // table keeps that table, so a fresh object is needed to see the new file.
    void Tabela(const QByteArray &texto)
    {
        QFile f(dir.filePath(S("tabela.ini")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(texto);
        f.close();
        pdv.Configuracoes().Arquivos.IniServicos = f.fileName();
    }
};

// The published vectors use the security code and token of their tests. Where this system builds the same
// parameter text, the hash must be theirs; this system writes the hexadecimal dhEmi and digVal in lower
// case only for SP, PR and MS, and its hash always in upper case.
TEST_F(QRCodeTest, VetoresPublicados)
{
    QFile arquivo(S(VELNORI_SAMPLES_DIR "/nfe/nfce_qrcode_test_vectors.json"));
    ASSERT_TRUE(arquivo.open(QIODevice::ReadOnly));
    // A file that fails to parse gives an empty array, which the size check then stops on.
    const QJsonArray vetores = QJsonDocument::fromJson(arquivo.readAll()).object().value(S("verified_vectors")).toArray();
    ASSERT_EQ(vetores.size(), 5);

    for (const QJsonValue &valor : vetores) {
        const QJsonObject v = valor.toObject();
        SCOPED_TRACE(v.value(S("chNFe")).toString().toStdString());
        pdv.Configuracoes().Geral.CSC = v.value(S("CSC")).toString();
        Dados d;
        d.chave = v.value(S("chNFe")).toString();
        // tpAmb "1" is production; any other value is taken as homologation.
        d.amb = v.value(S("tpAmb")).toString() == S("1") ? taProducao : taHomologacao;
        // Digest and totals are the same for every vector. Key, environment, CSC and, for version
        // 1, token and recipient come from each vector.
        d.digest = S("yzGYhUx1/XYYzksWB+fPR3Qc50c=");
        d.vNF = Currency::Parse(u"60.90");
        d.vICMS = Currency::Parse(u"12.75");

        if (v.value(S("qr_version")).toInt() == 1) {
            pdv.Configuracoes().Geral.VersaoQRCode = veqr100;
            pdv.Configuracoes().Geral.IdCSC = v.value(S("cIdToken")).toString();
            d.dest = v.value(S("cDest")).toString();
            // With the -03:00 setting, dhEmi is the hexadecimal of "2014-03-18T10:55:33-03:00".
            d.emissao = DataHora(2014, 3, 18, 10, 55, 33);
            const QString esperado = v.value(S("sha1_input_without_csc")).toString();
            const QString hashDeles = v.value(S("expected_cHashQRCode")).toString();

            // As SP: the same parameter text, so the same hash (ours in upper case).
            d.cUF = 35;
            const QString sp = QR(d);
            // Everything after the first '?' is the parameter text plus the hash. It is compared
            // with their SHA-1 input and their hash raised to upper case.
            EXPECT_EQ(sp.mid(sp.indexOf(u'?') + 1), esperado + S("&cHashQRCode=") + hashDeles.toUpper());

            // As their state (SE, 28): the hexadecimal fields in upper case, so another text and hash.
            d.cUF = 28;
            const QString se = QR(d);
            // Rebuilds the SE text from theirs by raising only the two hexadecimal fields to upper
            // case; every other field reads the same.
            const QString nosso = QString(esperado)
                                      .replace(v.value(S("dhEmi_hex")).toString(), v.value(S("dhEmi_hex")).toString().toUpper())
                                      .replace(v.value(S("digVal_hex")).toString(), v.value(S("digVal_hex")).toString().toUpper());
            // The hash is SHA-1 of the parameter text followed directly by the CSC, with nothing
            // between them.
            EXPECT_EQ(se.mid(se.indexOf(u'?') + 1),
                      nosso + S("&cHashQRCode=") + Sha1(nosso + pdv.Configuracoes().Geral.CSC));
            EXPECT_NE(Sha1(nosso + pdv.Configuracoes().Geral.CSC), hashDeles.toUpper());
        } else {
            pdv.Configuracoes().Geral.VersaoQRCode = veqr200;
            pdv.Configuracoes().Geral.IdCSC = S("000001");
            const bool offline = v.value(S("mode")).toString().contains(S("offline"));
            d.emissao = DataHora(2017, 8, 2, 9, 0, 0);
            // Online version 2 text has no hexadecimal field, so SE gives their p. An offline text
            // carries digVal and is built as SP to get the lower-case form.
            d.cUF = offline ? 35 : 28;
            const QString texto = QR(d);
            // The +3 skips "?p=", so only the parameter value is compared.
            EXPECT_EQ(texto.mid(texto.indexOf(S("?p=")) + 3), v.value(S("expected_p_parameter")).toString());
            if (offline) {
                // Their state writes digVal in upper case here.
                d.cUF = 28;
                const QString se = QR(d);
                EXPECT_TRUE(se.contains(v.value(S("digVal_hex")).toString().toUpper()));
                // Upper-case digVal changes the hashed text, so their hash cannot close the SE
                // text.
                EXPECT_FALSE(se.endsWith(v.value(S("expected_hash")).toString()));
            }
        }
    }
}

TEST_F(QRCodeTest, ComAsConfiguracoesDoSistema)
{
    // veqr000, no CSC and no token id, layout 4.00: the version 1 format over a substitute code.
    Dados d;
    // PR production. The recipient's surrounding blanks are dropped in cDest.
    d.cUF = 41;
    d.amb = taProducao;
    d.dest = S("  12345678909 ");
    const QString texto = QR(d);
    const QString chave = S("35200100000000000191650010000000011000000010");
    // vNF and vICMS always carry two decimals, so 10 gives "10.00". With no token id set, cIdToken
    // is "000000".
    const QString parametros = S("chNFe=") + chave + S("&nVersao=100&tpAmb=1&cDest=12345678909&dhEmi=")
                               + BytesParaHexa("2020-01-02T10:20:30-03:00").toLower() + S("&vNF=10.00&vICMS=0.00&digVal=")
                               + BytesParaHexa("abc=").toLower() + S("&cIdToken=000000");
    // Without a CSC, the hash closes with a code built from the key. For this key that is digits
    // 7-14 "00000000", then "39", the year digits "20" and "0000", giving "0000000039200000".
    const QString substituto = chave.mid(6, 8) + S("39") + chave.mid(2, 2) + S("0000");
    EXPECT_EQ(texto, S("http://www.dfeportal.fazenda.pr.gov.br/dfe-portal/rest/servico/consultaNFCe?") + parametros
                         + S("&cHashQRCode=") + Sha1(parametros + substituto));

    // Layout 3.10: the same format with the plain key's address.
    d.versao = 3.1;
    EXPECT_TRUE(QR(d).startsWith(S("http://www.fazenda.pr.gov.br/nfce/qrcode?chNFe=")));
    // The consultation address also follows the layout: 3.10 for PR production gives the older
    // consultation address, and 4 for SP homologation gives the public consultation page.
    EXPECT_EQ(pdv.GetURLConsultaNFCe(41, taProducao, 3.1), S("http://www.fazenda.pr.gov.br/nfce/consulta"));
    EXPECT_EQ(pdv.GetURLConsultaNFCe(35, taHomologacao, 4),
              S("https://www.homologacao.nfce.fazenda.sp.gov.br/NFCeConsultaPublica"));
}

TEST_F(QRCodeTest, CamposDaVersao1)
{
    Dados d;
    d.cUF = 11; // RO: upper-case hexadecimal
    // "1234.5" is written as "1234.50" in vNF.
    d.vNF = Currency::Parse(u"1234.5");
    const QString ro = QR(d);
    // An empty recipient leaves cDest out entirely.
    EXPECT_FALSE(ro.contains(S("&cDest=")));
    EXPECT_TRUE(ro.contains(S("&dhEmi=") + BytesParaHexa("2020-01-02T10:20:30-03:00") + S("&vNF=1234.50&vICMS=0.00&digVal=")
                            + BytesParaHexa("abc=") + S("&cIdToken=")));
    d.cUF = 35;
    const QString sp = QR(d);
    EXPECT_TRUE(sp.contains(S("&dhEmi=") + BytesParaHexa("2020-01-02T10:20:30-03:00").toLower()));
    // The hash stays upper case in both.
    EXPECT_EQ(sp.right(40), sp.right(40).toUpper());
    EXPECT_EQ(ro.right(40), ro.right(40).toUpper());

    // How each token id is written: version 1 pads to six digits or keeps the last six ("1234567"
    // gives "234567"), and version 2 writes the number unpadded. A non-numeric id gives zero in
    // both.
    struct Token
    {
        const char *idCSC;
        const char *v1;
        const char *v2;
    } tokens[] = {{"1", "000001", "1"}, {"abc", "000000", "0"}, {"1234567", "234567", "1234567"}};
    for (const auto &t : tokens) {
        pdv.Configuracoes().Geral.IdCSC = S(t.idCSC);
        // VersaoQRCode is set on every pass because the previous pass left veqr200.
        pdv.Configuracoes().Geral.VersaoQRCode = veqr000;
        EXPECT_TRUE(QR(d).contains(S("&cIdToken=") + S(t.v1) + S("&cHashQRCode="))) << t.idCSC;
        pdv.Configuracoes().Geral.VersaoQRCode = veqr200;
        // "|2|2|" is QR version 2 and then homologation, Dados' default, ahead of the token id.
        EXPECT_TRUE(QR(d).contains(S("|2|2|") + S(t.v2) + S("|"))) << t.idCSC;
    }
}

TEST_F(QRCodeTest, CamposDaVersao2EEnderecos)
{
    pdv.Configuracoes().Geral.VersaoQRCode = veqr200;
    pdv.Configuracoes().Geral.IdCSC = S("7");
    pdv.Configuracoes().Geral.CSC = S("CSC");
    Dados d;
    d.cUF = 41;
    const QString chave = S("35200100000000000191650010000000011000000010");
    // Online version 2 holds the key, the QR version, the environment (2, homologation) and the
    // token id. The hash is SHA-1 over that text followed by the CSC.
    const QString online = S("http://www.fazenda.pr.gov.br/nfce/qrcode?p=") + chave + S("|2|2|7|") + Sha1(chave + S("|2|2|7CSC"));
    EXPECT_EQ(QR(d), online);

    // Offline contingency (35th digit 9): day, total and digVal.
    d.chave = S("35200100000000000191650010000000019000000010");
    // Offline adds the emission day "02" from 2020-01-02, the total "10.00" and the lower-case
    // hexadecimal digVal, as PR writes it, before the token id.
    const QString p = d.chave + S("|2|2|02|10.00|") + BytesParaHexa("abc=").toLower() + S("|7");
    EXPECT_EQ(QR(d), S("http://www.fazenda.pr.gov.br/nfce/qrcode?p=") + p + S("|") + Sha1(p + S("CSC")));

    // Base addresses that already carry "?p=" or "?".
    Tabela("[NFCe_PR_H]\r\nURL-QRCode_2.00=http://x/qr?p=\r\nURL-QRCode=http://x/qr?a=1\r\n");
    // A fresh object reads the file just written, while pdv keeps the table it already loaded.
    TPdvNFe outro;
    outro.Configuracoes().Arquivos.IniServicos = pdv.Configuracoes().Arquivos.IniServicos;
    outro.Configuracoes().Geral.VersaoQRCode = veqr200;
    // A base ending in "?p=" gets the key appended without a second "?p=".
    EXPECT_TRUE(outro.GetURLQRCode(41, taHomologacao, chave, QString(), d.emissao, d.vNF, d.vICMS, d.digest, 4)
                    .startsWith(S("http://x/qr?p=") + chave + S("|")));
    // Layout 3.10 takes the plain key, and a base that already has a query gets "&" before chNFe.
    EXPECT_TRUE(outro.GetURLQRCode(41, taHomologacao, chave, QString(), d.emissao, d.vNF, d.vICMS, d.digest, 3.1)
                    .startsWith(S("http://x/qr?a=1&chNFe=")));
}

TEST_F(QRCodeTest, FalhasDaTabela)
{
    Dados d;
    // Returns the error's message, or "(sem erro)" when the call succeeds, so each case compares a
    // single string.
    auto falha = [&](int cUF) {
        d.cUF = cUF;
        try {
            QR(d);
        } catch (const EPdvDFeException &e) {
            return e.Message();
        }
        return S("(sem erro)");
    };
    // Codes 0 and 91 both end in the empty-state error.
    EXPECT_EQ(falha(0), S("UF não pode ser vazia"));
    EXPECT_EQ(falha(91), S("UF não pode ser vazia"));
    // With Dados' homologation default, MG's section has no QR address for the version asked, so
    // the message names NFCe_MG_H.
    EXPECT_EQ(falha(31), S("URL para o serviço \"URL-QRCode\" não encontrada na sessão \"NFCe_MG_H\" no arquivo \"PdvNFeServicos\""));
    // MG production raises the same kind of error for the consultation address at layout 4.
    EXPECT_THROW(pdv.GetURLConsultaNFCe(31, taProducao, 4), EPdvDFeException);
}

} // namespace
