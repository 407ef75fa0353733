#include "nfe/PdvDFe.h"

#include "platform/PdvException.h"
#include "platform/PdvUtil.h"
#include "resources/resources.h"

#include <QFile>
#include <QHash>
#include <QMap>
#include <QMultiHash>
#include <QTemporaryDir>
#include <QTextStream>
#include <gtest/gtest.h>

namespace {

QString S(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

class TDFeTeste : public TPdvDFe
{
public:
    TDFeTeste() : TPdvDFe(std::make_unique<TConfiguracoesNFe>()) {}
    QString GetNomeModeloDFe() const override { return S("NFCe"); }
    QString GetNameSpaceURI() const override { return QString(); }
};

class ServicosTest : public ::testing::Test
{
protected:
    TDFeTeste dfe;

    void SetUp() override
    {
        // The table file beside the test program must not take part; each test names its own file.
        dfe.ConfiguracoesBase().Arquivos.IniServicos = dir.filePath(S("nao-existe.ini"));
    }

    QString Url(const char *uf, TdfeTipoAmbiente amb, const char *servico, double versao)
    {
        return dfe.LerURLDeParams(S("NFCe"), S(uf), amb, S(servico), versao);
    }

    QString Erro(const QString &modelo, const char *uf, const char *servico, double versao)
    {
        try {
            dfe.LerURLDeParams(modelo, S(uf), taProducao, S(servico), versao);
        } catch (const EPdvDFeException &e) {
            return e.Message();
        }
        return S("(sem erro)");
    }

    void Tabela(const QByteArray &texto)
    {
        dfe.ConfiguracoesBase().WebServices.Params.clear();
        const QString caminho = dir.filePath(S("tabela.ini"));
        QFile f(caminho);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(texto);
        f.close();
        dfe.ConfiguracoesBase().Arquivos.IniServicos = caminho;
        dfe.CarregarTabelaServicos(false);
    }

    QTemporaryDir dir;
};

TEST_F(ServicosTest, EscolhaDaChavePorVersao)
{
    struct Caso
    {
        const char *uf;
        TdfeTipoAmbiente amb;
        const char *servico;
        double versao;
        const char *esperado;
        double versaoDevolvida;
    } casos[] = {
        // No versioned QR key in RO: the plain key of the section itself, its "Usar" not followed.
        {"RO", taHomologacao, "URL-QRCode", 1, "http://www.nfce.sefin.ro.gov.br/consultanfce/consulta.jsp", 1},
        {"PR", taProducao, "URL-QRCode", 1, "http://www.dfeportal.fazenda.pr.gov.br/dfe-portal/rest/servico/consultaNFCe", 1},
        {"PR", taProducao, "url-qrcode", 2, "http://www.fazenda.pr.gov.br/nfce/qrcode", 2},
        {"PR", taProducao, "URL-QRCode", 0, "http://www.fazenda.pr.gov.br/nfce/qrcode", 0},
        // BA has "_1.00" and no "_2.00": the highest version not above the one asked.
        {"BA", taHomologacao, "URL-QRCode", 2, "http://hnfe.sefaz.ba.gov.br/servicos/nfce/qrcode.aspx", 1},
        {"MG", taProducao, "URL-QRCode", 2, "https://portalsped.fazenda.mg.gov.br/portalnfce/sistema/qrcode.xhtml", 2},
        {"SP", taProducao, "URL-ConsultaNFCe", 2, "https://www.nfce.fazenda.sp.gov.br/NFCeConsultaPublica", 1},
        // A web service that the state section lacks is found through "Usar".
        {"AC", taProducao, "NfeStatusServico", 4, "https://nfce.svrs.rs.gov.br/ws/NfeStatusServico/NfeStatusServico4.asmx", 4},
    };
    for (const auto &c : casos) {
        EXPECT_EQ(Url(c.uf, c.amb, c.servico, c.versao), S(c.esperado)) << c.uf << " " << c.servico << " " << c.versao;
        EXPECT_DOUBLE_EQ(dfe.LerVersaoDeParams(S("NFCe"), S(c.uf), c.amb, S(c.servico), c.versao), c.versaoDevolvida)
            << c.uf << " " << c.servico << " " << c.versao;
    }
}

TEST_F(ServicosTest, ChaveDentroDeUmaSecao)
{
    double versao = 3;
    QString url;
    dfe.LerServicoChaveDeParams(S("NFCe_PR_P"), S("URL-QRCode"), versao, url);
    EXPECT_EQ(url, S("http://www.fazenda.pr.gov.br/nfce/qrcode"));
    EXPECT_DOUBLE_EQ(versao, 2);
    // An absent section gives no address and leaves the version.
    versao = 3;
    dfe.LerDeParams(S("NFCe_XX_P"), S("URL-QRCode"), versao, url);
    EXPECT_TRUE(url.isEmpty());
    EXPECT_DOUBLE_EQ(versao, 3);
}

TEST_F(ServicosTest, Falhas)
{
    const QString arquivo = S(" no arquivo \"PdvNFeServicos\"");
    EXPECT_EQ(Erro(S("NFCe"), "MG", "URL-QRCode", 1),
              S("URL para o serviço \"URL-QRCode\" não encontrada na sessão \"NFCe_MG_P\"") + arquivo);
    EXPECT_EQ(Erro(S("NFCe"), "AC", "URL-Inexistente", 1),
              S("URL para o serviço \"URL-Inexistente\" não encontrada na sessão \"NFCe_SVRS_P\"") + arquivo);
    EXPECT_EQ(Erro(S("NFCe"), "ZZ", "URL-QRCode", 1), S("Sessão \"NFCe_ZZ_P\", não encontrada no arquivo \"PdvNFeServicos\""));
    EXPECT_EQ(Erro(S("NFCe"), "", "URL-QRCode", 1), S("UF não pode ser vazia"));
    EXPECT_EQ(Erro(QString(), "SP", "URL-QRCode", 1), S("ModeloDFe não pode ser vazio"));
    // The empty NFC-e SVAN section counts as absent.
    EXPECT_EQ(Erro(S("NFCe"), "SVAN", "URL-QRCode", 1), S("Sessão \"NFCe_SVAN_P\", não encontrada no arquivo \"PdvNFeServicos\""));
    // A failure is not remembered.
    EXPECT_FALSE(Url("MG", taProducao, "URL-QRCode", 2).isEmpty());
}

TEST_F(ServicosTest, RedirecionamentoCircularEDestinoAusente)
{
    Tabela("[NFCe_XX_P]\r\nUsar=NFCe_YY_P\r\n[NFCe_YY_P]\r\nUsar=NFCe_XX_P\r\n"
           "[NFCe_WW_P]\r\nOutra=1\r\nUsar=NFCe_NAO_P\r\n[NFCe_VV_P]\r\nUsar=NFCe_UU_P\r\n[NFCe_UU_P]\r\nURL-QRCode=http://uu\r\n");
    EXPECT_EQ(Erro(S("NFCe"), "XX", "URL-QRCode", 1),
              S("Redirecionamento circular detectado: Sessão \"NFCe_XX_P\" no arquivo \"PdvNFeServicos\""));
    EXPECT_EQ(Erro(S("NFCe"), "WW", "URL-QRCode", 1), S("Sessão \"NFCe_NAO_P\", não encontrada no arquivo \"PdvNFeServicos\""));
    EXPECT_EQ(Url("VV", taProducao, "URL-QRCode", 1), S("http://uu"));
}

TEST_F(ServicosTest, ArquivoAoLadoDoProgramaSubstituiATabela)
{
    // Without a file name set, the file is the resource name with ".ini" in the program's folder.
    dfe.ConfiguracoesBase().Arquivos.IniServicos.clear();
    EXPECT_EQ(dfe.ConfiguracoesBase().ArquivoIniServicos(), PastaDoExecutavel() + S("PdvNFeServicos.ini"));

    Tabela("[NFCe_SP_P]\r\nURL-QRCode=http://arquivo/qr\r\n");
    EXPECT_EQ(Url("SP", taProducao, "URL-QRCode", 1), S("http://arquivo/qr"));
    // The file replaces the stored table completely.
    EXPECT_EQ(Erro(S("NFCe"), "RO", "URL-QRCode", 1), S("Sessão \"NFCe_RO_P\", não encontrada no arquivo \"PdvNFeServicos\""));

    // An empty file does not.
    Tabela(QByteArray());
    EXPECT_EQ(Url("SP", taProducao, "URL-QRCode", 1), S("https://www.nfce.fazenda.sp.gov.br/qrcode"));
}

TEST_F(ServicosTest, TabelaLidaUmaVez)
{
    EXPECT_EQ(Url("RO", taProducao, "URL-QRCode", 0), S("http://www.nfce.sefin.ro.gov.br/consultanfce/consulta.jsp"));
    EXPECT_FALSE(dfe.ConfiguracoesBase().WebServices.Params.isEmpty());
    // Changing the file afterwards does not change a table already built.
    const QString caminho = dir.filePath(S("depois.ini"));
    QFile f(caminho);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[NFCe_RO_P]\r\nURL-QRCode=http://outro\r\n");
    f.close();
    dfe.ConfiguracoesBase().Arquivos.IniServicos = caminho;
    EXPECT_EQ(Url("RO", taProducao, "URL-QRCode", 0), S("http://www.nfce.sefin.ro.gov.br/consultanfce/consulta.jsp"));
}

// Every state's addresses, as the state tax authorities publish them, for the QR-code versions this
// system asks for.
TEST_F(ServicosTest, EnderecosDeTodosOsEstados)
{
    QFile tsv(S(VELNORI_SAMPLES_DIR "/../data/nfce-addresses.tsv"));
    ASSERT_TRUE(tsv.open(QIODevice::ReadOnly | QIODevice::Text));
    QTextStream in(&tsv);
    in.readLine();
    int linhas = 0;
    while (!in.atEnd()) {
        const QStringList c = in.readLine().split(u'\t');
        if (c.size() < 4)
            continue;
        ++linhas;
        const QByteArray uf = c[0].toLatin1();
        const TdfeTipoAmbiente amb = c[1] == S("P") ? taProducao : taHomologacao;
        // SC publishes one address for the QR code and the consultation.
        const QString qr = c[2].isEmpty() ? c[3] : c[2];
        EXPECT_EQ(Url(uf.constData(), amb, "URL-QRCode", 2), qr) << uf.constData() << " " << c[1].toStdString();
        EXPECT_EQ(Url(uf.constData(), amb, "URL-ConsultaNFCe", 2), c[3]) << uf.constData();
        if (uf != "MG") {
            EXPECT_EQ(Url(uf.constData(), amb, "URL-QRCode", 0), qr) << uf.constData();
            EXPECT_EQ(Url(uf.constData(), amb, "URL-ConsultaNFCe", 0), c[3]) << uf.constData();
            EXPECT_FALSE(Url(uf.constData(), amb, "URL-QRCode", 1).isEmpty()) << uf.constData();
        }
    }
    EXPECT_EQ(linhas, 54);
}

// Rows of a tab-separated reference file beside the samples, header line left out.
QList<QStringList> Linhas(const char *arquivo)
{
    QFile tsv(S(VELNORI_SAMPLES_DIR "/../data/") + S(arquivo));
    QList<QStringList> linhas;
    if (!tsv.open(QIODevice::ReadOnly | QIODevice::Text))
        return linhas;
    QTextStream in(&tsv);
    in.readLine();
    while (!in.atEnd())
        linhas.append(in.readLine().split(u'\t'));
    return linhas;
}

// Every current web-service address of the authorities' data is in the table under its service and version: in
// the authority's own section, and reached from each state that the authority serves through the state's "Usar".
TEST_F(ServicosTest, EnderecosDosServicosWebDeCadaAutoridade)
{
    QMultiHash<QString, QString> estados; // "model authority environment" -> the states it serves
    for (const QStringList &c : Linhas("nfe-authorities.tsv"))
        if (c.size() >= 4 && c[1] != c[3])
            estados.insert(c[0] + u' ' + c[3] + u' ' + c[2], c[1]);
    ASSERT_FALSE(estados.isEmpty());
    // The data's names of three services differ from those the component asks for.
    const QHash<QString, QString> nomes = {{S("CscNFCe"), S("AdministrarCSCNFCe")},
                                           {S("RecepcaoEPEC"), S("EventoEPEC")}};
    int linhas = 0;
    for (const QStringList &c : Linhas("nfe-webservices.tsv")) {
        if (c.size() < 7 || c[6] != S("4.00"))
            continue;
        ++linhas;
        const TdfeTipoAmbiente amb = c[2] == S("P") ? taProducao : taHomologacao;
        const QString servico = nomes.value(c[3], c[3]);
        const double versao = c[4].toDouble();
        EXPECT_EQ(dfe.LerURLDeParams(c[0], c[1], amb, servico, versao), c[5]) << c.join(u' ').toStdString();
        for (const QString &uf : estados.values(c[0] + u' ' + c[1] + u' ' + c[2]))
            EXPECT_EQ(dfe.LerURLDeParams(c[0], uf, amb, servico, versao), c[5]) << uf.toStdString() << " "
                                                                                << c.join(u' ').toStdString();
    }
    EXPECT_GT(linhas, 300);
}

// The lookups by hand: a state's own service, a state that a shared authority serves, the national services
// reached from a state through its authority, and a service nobody along the way offers.
TEST_F(ServicosTest, ServicosNFePorEstado)
{
    const struct {
        const char *modelo, *uf;
        TdfeTipoAmbiente amb;
        const char *servico;
        double versao;
        const char *esperado;
    } casos[] = {
        {"NFe", "SP", taProducao, "NfeAutorizacao", 4, "https://nfe.fazenda.sp.gov.br/ws/nfeautorizacao4.asmx"},
        {"NFe", "AC", taProducao, "NFeAutorizacao", 4, "https://nfe.svrs.rs.gov.br/ws/NfeAutorizacao/NFeAutorizacao4.asmx"},
        {"NFe", "MA", taHomologacao, "NfeStatusServico", 4,
         "https://hom.sefazvirtual.fazenda.gov.br/NFeStatusServico4/NFeStatusServico4.asmx"},
        // Events are version 1.00 keys, found for any version from 1 up.
        {"NFe", "PR", taProducao, "RecepcaoEvento", 4, "https://nfe.sefa.pr.gov.br/nfe/NFeRecepcaoEvento4"},
        {"NFe", "SP", taProducao, "NFeDistribuicaoDFe", 1.01,
         "https://www1.nfe.fazenda.gov.br/NFeDistribuicaoDFe/NFeDistribuicaoDFe.asmx"},
        {"NFe", "RO", taProducao, "NfeDistribuicaoDFe", 1.01,
         "https://www1.nfe.fazenda.gov.br/NFeDistribuicaoDFe/NFeDistribuicaoDFe.asmx"},
        {"NFCe", "CE", taProducao, "NfeAutorizacao", 4, "https://nfce.svrs.rs.gov.br/ws/NfeAutorizacao/NFeAutorizacao4.asmx"},
        {"NFCe", "AM", taProducao, "AdministrarCSCNFCe", 1, "https://nfce.sefaz.am.gov.br/nfce-services/services/CscNFCe"},
    };
    for (const auto &c : casos)
        EXPECT_EQ(dfe.LerURLDeParams(S(c.modelo), S(c.uf), c.amb, S(c.servico), c.versao), S(c.esperado))
            << c.modelo << " " << c.uf << " " << c.servico;
    EXPECT_EQ(Erro(S("NFe"), "AM", "NfeConsultaCadastro", 2),
              S("URL para o serviço \"NfeConsultaCadastro\" não encontrada na sessão \"NFe_AN_P\" no arquivo \"PdvNFeServicos\""));

    // BA names its section of SOAP actions.
    double versao = 4;
    QString url, servico, soap;
    dfe.LerServicoDeParams(S("NFe"), S("BA"), taProducao, S("NfeAutorizacao"), versao, url, servico, soap);
    EXPECT_EQ(url, S("https://nfe.sefaz.ba.gov.br/webservices/NFeAutorizacao4/NFeAutorizacao4.asmx"));
    EXPECT_EQ(soap, S("http://www.portalfiscal.inf.br/nfe/wsdl/NFeAutorizacao4/nfeAutorizacaoLote"));
    EXPECT_TRUE(servico.isEmpty());
}

TEST(ServicosRecurso, TextoAsciiComLinhasCRLF)
{
    VelnoriInitResources();
    QFile f(S(":/PDVNFESERVICOS"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray texto = f.readAll();
    EXPECT_TRUE(texto.startsWith(";;;;;;;;;;;;;; ENDERECOS DA NFe ;;;;;;;;;;;;;;;;\r\n"));
    EXPECT_TRUE(texto.contains("\r\n;;;;;;;;;;;;;; ENDERECOS DA NFCe ;;;;;;;;;;;;;;;;\r\n"));
    EXPECT_EQ(texto.count('\n'), texto.count("\r\n"));
    for (const char c : texto)
        ASSERT_TRUE(static_cast<unsigned char>(c) < 0x80);
    // 64 NF-e sections, 58 NFC-e sections and five of WSDL and SOAP addresses.
    QMap<QString, int> secoes;
    for (const QByteArray &linha : texto.split('\n'))
        if (linha.startsWith('['))
            ++secoes[QString::fromLatin1(linha.mid(1, linha.indexOf(']') - 1).split('_').first())];
    EXPECT_EQ(secoes.value(S("NFe")), 64);
    EXPECT_EQ(secoes.value(S("NFCe")), 58);
    EXPECT_EQ(secoes.value(S("WSDL")) + secoes.value(S("SOAP")), 5);
    EXPECT_EQ(secoes.size(), 4);
}

} // namespace
