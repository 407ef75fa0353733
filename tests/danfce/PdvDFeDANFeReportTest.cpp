/*
 * Tests for the receipt base class TPdvDFeDANFeReport. They cover the two-way link between a
 * receipt and an NF-e component, where setting, clearing or destroying either side updates the
 * other. They check that every print entry point of the base refuses with a named message, and
 * that the cancelled-print flag is restored. They also trace the item, observation and PDF-folder
 * text rules through worked values. Two local subclasses provide a receipt that actually prints
 * and a fiscal component that is not a TPdvNFe.
 */
#include "danfce/PdvDFeDANFeReport.h"

#include "DanfceTeste.h"
#include "nfe/PdvNFe.h"
#include "nfe/PdvNFeNotasFiscais.h"
#include "nfe/dfeNFe.h"
#include "platform/PdvException.h"
#include "platform/PdvDateTime.h"

#include <QBuffer>
#include <QDate>
#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// A receipt component as the concrete ones are: its own class name, and a print that records whether
// it ran as the cancelled form, optionally failing.
class TReciboTeste : public TPdvDFeDANFeReport
{
public:
    QString ClassName() const override { return S("TReciboTeste"); }
    // Records Cancelada on entry and only then may throw, so a test can see the flag was raised
    // during printing even when the print fails.
    void ImprimirDANFE(TNFe *) override
    {
        canceladaDuranteImpressao = Cancelada;
        if (falhar)
            throw EPdvNFeException(S("sem papel"));
    }
    bool falhar = false;
    bool canceladaDuranteImpressao = false;
};

// A fiscal-document component of another kind.
class TOutroDFe : public TPdvDFe
{
public:
    // A TPdvDFe that is not a TPdvNFe, built on its own configuration object, so linking it to a
    // receipt must be rejected.
    TOutroDFe() : TPdvDFe(std::make_unique<TConfiguracoesNFe>()) {}
    QString GetNomeModeloDFe() const override { return S("CTe"); }
    QString GetNameSpaceURI() const override { return QString(); }
};

// Either setter links both sides, re-setting the same partner changes nothing, and clearing from
// either side clears both pointers.
TEST(DANFeLink, EitherSideLinksAndUnlinksBoth)
{
    TPdvNFe nfe;
    TPdvDFeDANFeReport r;
    r.setPdvNFe(&nfe);
    EXPECT_EQ(nfe.DANFE(), &r);
    r.setPdvNFe(&nfe); // the same again: nothing changes
    EXPECT_EQ(nfe.DANFE(), &r);
    EXPECT_EQ(r.PdvNFe(), &nfe);
    nfe.setDANFE(nullptr);
    EXPECT_EQ(r.PdvNFe(), nullptr);

    nfe.setDANFE(&r);
    EXPECT_EQ(r.PdvNFe(), &nfe);
    r.setPdvNFe(nullptr);
    EXPECT_EQ(nfe.DANFE(), nullptr);
    EXPECT_EQ(r.PdvNFe(), nullptr);
}

// Relinking to a new partner must empty the former partner's pointer, whichever side initiates the
// change.
TEST(DANFeLink, RelinkingLeavesTheFormerPartnerEmpty)
{
    TPdvNFe n1, n2;
    TPdvDFeDANFeReport r1, r2;
    r1.setPdvNFe(&n1);
    r1.setPdvNFe(&n2); // a second NF-e component
    EXPECT_EQ(n1.DANFE(), nullptr);
    EXPECT_EQ(n2.DANFE(), &r1);
    EXPECT_EQ(r1.PdvNFe(), &n2);

    n2.setDANFE(&r2); // a second receipt, from the NF-e side
    EXPECT_EQ(r1.PdvNFe(), nullptr);
    EXPECT_EQ(r2.PdvNFe(), &n2);
    EXPECT_EQ(n2.DANFE(), &r2);

    r1.setPdvNFe(&n2); // and back, from the receipt side
    EXPECT_EQ(r2.PdvNFe(), nullptr);
    EXPECT_EQ(n2.DANFE(), &r1);
    EXPECT_EQ(r1.PdvNFe(), &n2);
}

// Whichever side goes first, the other is left with no reference (the sanitizer run catches a call
// into the freed side).
TEST(DANFeLink, DestroyingEitherSideFirst)
{
    {
        auto nfe = std::make_unique<TPdvNFe>();
        TPdvDFeDANFeReport r;
        r.setPdvNFe(nfe.get());
        // The receipt must read null once its NF-e is destroyed; a dangling pointer would show up
        // under the sanitizer run.
        nfe.reset();
        EXPECT_EQ(r.PdvNFe(), nullptr);
    }
    {
        TPdvNFe nfe;
        auto r = std::make_unique<TReciboTeste>();
        nfe.setDANFE(r.get());
        // The receipt destroyed here is a derived type, so the unlinking must still happen for
        // subclasses.
        r.reset();
        EXPECT_EQ(nfe.DANFE(), nullptr);
    }
    {
        // A component linked before and freed later is no longer told of anything.
        auto n1 = std::make_unique<TPdvNFe>();
        TPdvNFe n2;
        auto r = std::make_unique<TPdvDFeDANFeReport>();
        r->setPdvNFe(n1.get());
        r->setPdvNFe(&n2);
        // n1 is a former partner; freeing it must not touch r, which now points to n2.
        n1.reset();
        EXPECT_EQ(r->PdvNFe(), &n2);
        r.reset();
        EXPECT_EQ(n2.DANFE(), nullptr);
    }
}

TEST(DANFeLink, OnlyAnNFeComponent)
{
    TPdvNFe nfe;
    TOutroDFe outro;
    TPdvDFeDANFeReport r;
    // The cast selects the overload taking a generic fiscal component, which is where the type
    // check happens.
    r.setPdvNFe(static_cast<TPdvDFe *>(&nfe));
    EXPECT_EQ(nfe.DANFE(), &r);
    try {
        r.setPdvNFe(static_cast<TPdvDFe *>(&outro));
        FAIL() << "linked to a component of another kind";
    } catch (const EPdvNFeException &e) {
        EXPECT_EQ(e.Message(), S("PdvDANFE.NFE deve ser do tipo TPdvNFe"));
    }
    // A rejected link leaves the existing link in place on both sides.
    EXPECT_EQ(r.PdvNFe(), &nfe);
    EXPECT_EQ(nfe.DANFE(), &r);
    // Passing null through the generic overload still unlinks both sides.
    r.setPdvNFe(static_cast<TPdvDFe *>(nullptr));
    EXPECT_EQ(nfe.DANFE(), nullptr);
}

// Each unsupported print throws "<operation> não implementado em: <ClassName()>". The stream
// overloads report the same operation name as their file variants.
TEST(DANFeReport, UnsupportedPrintsNameOperationAndClass)
{
    QBuffer stream;
    stream.open(QIODevice::ReadWrite);
    using Op = std::function<void(TPdvDFeDANFeReport &)>;
    const std::vector<std::pair<const char *, Op>> ops = {
        {"ImprimirDANFE", [](auto &r) { r.ImprimirDANFE(); }},
        {"ImprimirDANFEResumido", [](auto &r) { r.ImprimirDANFEResumido(); }},
        {"ImprimirDANFEPDF", [](auto &r) { r.ImprimirDANFEPDF(); }},
        {"ImprimirDANFEPDF", [&](auto &r) { r.ImprimirDANFEPDF(stream); }},
        {"ImprimirDANFEResumidoPDF", [](auto &r) { r.ImprimirDANFEResumidoPDF(); }},
        {"ImprimirDANFEResumidoPDF", [&](auto &r) { r.ImprimirDANFEResumidoPDF(stream); }},
        {"ImprimirEVENTO", [](auto &r) { r.ImprimirEVENTO(); }},
        {"ImprimirEVENTOPDF", [](auto &r) { r.ImprimirEVENTOPDF(); }},
        {"ImprimirEVENTOPDF", [&](auto &r) { r.ImprimirEVENTOPDF(stream); }},
        {"ImprimirINUTILIZACAO", [](auto &r) { r.ImprimirINUTILIZACAO(); }},
        {"ImprimirINUTILIZACAOPDF", [](auto &r) { r.ImprimirINUTILIZACAOPDF(); }},
        {"ImprimirINUTILIZACAOPDF", [&](auto &r) { r.ImprimirINUTILIZACAOPDF(stream); }},
        // The base's cancelled print goes through ImprimirDANFE.
        {"ImprimirDANFE", [](auto &r) { r.ImprimirDANFECancelado(); }},
    };
    TPdvDFeDANFeReport base;
    TReciboTeste derivado;
    // The same table runs against the base and the printing subclass, so the message must use the
    // virtual ClassName of the actual object.
    for (TPdvDFeDANFeReport *r : {&base, static_cast<TPdvDFeDANFeReport *>(&derivado)}) {
        for (const auto &[nome, op] : ops) {
            // Both "ImprimirDANFE" rows are skipped for the subclass, including the cancelled
            // print, which routes through ImprimirDANFE and so succeeds there.
            if (r == &derivado && QLatin1String(nome) == QLatin1String("ImprimirDANFE"))
                continue; // the derived receipt prints
            try {
                op(*r);
                ADD_FAILURE() << nome << " did not refuse";
            } catch (const EPdvNFeException &e) {
                EXPECT_EQ(e.Message(), S(nome) + S(" não implementado em: ") + r->ClassName());
            }
            // Cancelled must be false after every refusal, including the base's cancelled print
            // that threw.
            EXPECT_FALSE(r->Cancelada);
        }
    }
    // No refused PDF-to-stream call may write any bytes.
    EXPECT_EQ(stream.size(), 0);
}

// ImprimirDANFECancelado sets Cancelada only around the ImprimirDANFE call and clears it
// afterwards, also when the print throws.
TEST(DANFeReport, CancelledPrintRestoresTheFlag)
{
    TReciboTeste r;
    r.ImprimirDANFECancelado();
    EXPECT_TRUE(r.canceladaDuranteImpressao);
    EXPECT_FALSE(r.Cancelada);

    r.falhar = true;
    r.canceladaDuranteImpressao = false;
    EXPECT_THROW(r.ImprimirDANFECancelado(), EPdvNFeException);
    EXPECT_TRUE(r.canceladaDuranteImpressao);
    EXPECT_FALSE(r.Cancelada);
}

TEST(DANFeReport, ItemTextRules)
{
    TPdvDFeDANFeReport r;
    const struct
    {
        bool ean;
        const char *scEAN, *scProd, *esperado;
    } codigos[] = {
        {true, "SEM GTIN", " 123 ", "123"},
        {true, " 7891234567895 ", "123", "7891234567895"},
        {true, "\t7891234567895\r\n", "123", "7891234567895"}, // control characters trimmed too
        {true, "  ", "123", "123"},
        {false, "7891234567895", "\t123 ", "123"},
    };
    // The EAN is used only when ImprimeCodigoEan is on and the trimmed EAN is neither blank nor
    // "SEM GTIN". Otherwise the trimmed product code is used; trimming removes tabs and CR/LF as
    // well as spaces.
    for (const auto &c : codigos) {
        r.ImprimeCodigoEan = c.ean;
        EXPECT_EQ(r.ManterCodigo(S(c.scEAN), S(c.scProd)), S(c.esperado)) << c.scEAN;
    }

    // The trade name replaces the company name only when the option is on and the trade name is
    // non-empty.
    r.ImprimeNomeFantasia = true;
    EXPECT_EQ(r.ManterNomeImpresso(S("Razão Ltda"), S("Loja")), S("Loja"));
    EXPECT_EQ(r.ManterNomeImpresso(S("Razão Ltda"), QString()), S("Razão Ltda"));
    r.ImprimeNomeFantasia = false;
    EXPECT_EQ(r.ManterNomeImpresso(S("Razão Ltda"), S("Loja")), S("Razão Ltda"));

    // A second unit is added after CRLF only if it is non-blank once trimmed, e.g. "CX" and " UN "
    // give "CX\r\nUN".
    EXPECT_EQ(r.ManterUnidades(S(" UN "), S(" ")), S("UN"));
    EXPECT_EQ(r.ManterUnidades(S("CX"), S(" UN ")), S("CX\r\nUN"));
    // Numbers use a decimal comma, a dot thousands separator and two decimals. The second quantity
    // (0) or unit value (-1) here is left out.
    EXPECT_EQ(r.ManterQuantidades(2, 0), S("2,00"));
    EXPECT_EQ(r.ManterQuantidades(2, 12), S("2,00\r\n12,00"));
    EXPECT_EQ(r.ManterValoresUnitarios(10, -1), S("10,00"));
    EXPECT_EQ(r.ManterValoresUnitarios(1234.5, 2.5), S("1.234,50\r\n2,50"));

    // ImprimeTotalLiquido is on by default, so the discount is subtracted: 10 - 1.5 gives "8,50".
    // With it off, the gross value is shown.
    EXPECT_EQ(r.ManterVprod(10, 1.5), S("8,50"));
    r.ImprimeTotalLiquido = false;
    EXPECT_EQ(r.ManterVprod(1234.5, 1.5), S("1.234,50"));

    // With ExibeTotalTributosItem off (the default), the tax total prints "0,00"; with it on,
    // 1003.456 rounds to "1.003,46".
    EXPECT_EQ(r.ManterdvTotTrib(3.456), S("0,00"));
    r.ExibeTotalTributosItem = true;
    EXPECT_EQ(r.ManterdvTotTrib(1003.456), S("1.003,46"));

    // Under Simples Nacional the CSOSN is printed; under normal regime and excess revenue, the CST
    // is printed.
    EXPECT_EQ(r.ManterCst(crtSimplesNacional, csosn102, cst00), S("102"));
    EXPECT_EQ(r.ManterCst(crtRegimeNormal, csosn102, cst60), S("60"));
    EXPECT_EQ(r.ManterCst(crtSimplesExcessoReceita, csosn102, cst00), S("00"));

    // Eleven digits get the CPF mask and fourteen the CNPJ mask, each with a leading space; an
    // empty input stays empty.
    EXPECT_EQ(r.TrataDocumento(S("12345678901")), S(" CPF: 123.456.789-01"));
    EXPECT_EQ(r.TrataDocumento(S("12345678000195")), S(" CNPJ: 12.345.678/0001-95"));
    EXPECT_EQ(r.TrataDocumento(QString()), QString());
}

TEST(DANFeReport, AdditionalProductInformation)
{
    TNFe nfe;
    auto *item = nfe.Det->New();
    item->Prod->xProd = S("Arroz 5kg");
    // Surrounding spaces are trimmed and ';' splits the text into parts, each joined by the detail
    // separator.
    item->infAdProd = S(" Lote 1;Val 12/26 ");
    nfe.Det->New()->Prod->xProd = S("Feijão");

    TPdvDFeDANFeReport r;
    const struct
    {
        TinfAdcProd exibe;
        bool quebra;
        int item;
        const char *esperado;
    } casos[] = {
        {infDescricao, false, 0, " - Lote 1 - Val 12/26"},
        {infDescricao, true, 0, "\r\nLote 1\r\nVal 12/26"},
        {infSeparadamente, false, 0, ""},
        {infNenhum, false, 0, ""},
        {infDescricao, false, 1, ""}, // nothing to add
        {infDescricao, false, -1, ""},
        {infDescricao, false, 2, ""},
    };
    for (const auto &c : casos) {
        r.ExibeInforAdicProduto = c.exibe;
        r.QuebraLinhaEmDetalhamentos = c.quebra;
        EXPECT_EQ(r.ManterinfAdProd(nfe, c.item), S(c.esperado)) << c.item << " " << int(c.exibe);
    }
    r.ExibeInforAdicProduto = infDescricao;
    r.QuebraLinhaEmDetalhamentos = false;
    // ManterXProd appends the same text to the product name, and returns empty for an index past
    // the end.
    EXPECT_EQ(r.ManterXProd(nfe, 0), S("Arroz 5kg - Lote 1 - Val 12/26"));
    EXPECT_EQ(r.ManterXProd(nfe, 1), S("Feijão"));
    EXPECT_EQ(r.ManterXProd(nfe, 2), QString());
    EXPECT_EQ(r.SeparadorDetalhamentos(), S(" - "));
}

TEST(DANFeReport, ObservationTexts)
{
    TNFe nfe;
    TPdvDFeDANFeReport r;
    EXPECT_EQ(r.ManterInfContr(nfe), QString());
    EXPECT_EQ(r.ManterObsFisco(nfe), QString());
    EXPECT_EQ(r.ManterProcreferenciado(nfe), QString());

    for (auto [campo, texto] : {std::pair{"Pedido", "123"}, std::pair{"Caixa", "2"}}) {
        auto *o = nfe.InfAdic->obsCont->New();
        o->xCampo = S(campo);
        o->xTexto = S(texto);
        auto *f = nfe.InfAdic->obsFisco->New();
        f->xCampo = S(campo);
        f->xTexto = S(texto);
    }
    // Each entry becomes "xCampo: xTexto", joined by ';', with a final "; ".
    EXPECT_EQ(r.ManterInfContr(nfe), S("Pedido: 123;Caixa: 2; "));
    EXPECT_EQ(r.ManterObsFisco(nfe), S("Pedido: 123;Caixa: 2; "));
    // ImprimeInfContr is on by default. Turning it off blanks only the taxpayer notes.
    r.ImprimeInfContr = false;
    EXPECT_EQ(r.ManterInfContr(nfe), QString());
    EXPECT_EQ(r.ManterObsFisco(nfe), S("Pedido: 123;Caixa: 2; ")); // no option gates it

    auto *p1 = nfe.InfAdic->procRef->New();
    p1->nProc = S("0001");
    p1->indProc = ipSEFAZ;
    auto *p2 = nfe.InfAdic->procRef->New();
    p2->nProc = S("0002");
    p2->indProc = ipJusticaFederal;
    // indProc is mapped to its origin name, and entries follow the same ';' joining and "; "
    // ending.
    EXPECT_EQ(r.ManterProcreferenciado(nfe),
              S("PROCESSO OU ATO CONCESSÓRIO Nº: 0001 - ORIGEM: SEFAZ;"
                "PROCESSO OU ATO CONCESSÓRIO Nº: 0002 - ORIGEM: JUSTIÇA FEDERAL; "));

    const struct
    {
        const char *fisco, *cpl, *esperado;
    } fisco[] = {
        {"Lei 123;", "Obrigado", "Lei 123;"},
        {"Lei 123", "Obrigado", "Lei 123; "},
        {"Lei 123", "", "Lei 123"},
        {"", "Obrigado", ""},
    };
    // "; " is appended to the tax text only when complementary text follows and the tax text does
    // not already end in ';'. Empty tax text stays empty, and ManterInfCompl returns infCpl
    // unchanged.
    for (const auto &c : fisco) {
        nfe.InfAdic->infAdFisco = S(c.fisco);
        nfe.InfAdic->infCpl = S(c.cpl);
        EXPECT_EQ(r.ManterInfAdFisco(nfe), S(c.esperado)) << c.fisco;
        EXPECT_EQ(r.ManterInfCompl(nfe), S(c.cpl));
    }
}

TEST(DANFeReport, PdfFolderByTheNFeFileSettings)
{
    QTemporaryDir dir;
    const QString base = dir.path() + S("/pdf/");
    TPdvDFeDANFeReport r;
    r.setPathPDF(base);
    r.UsaSeparadorPathPDF = true;
    // Without an NF-e component, or without a document in it, PathPDF returns the configured base.
    EXPECT_EQ(r.PathPDF(), base); // no NF-e component: unchanged

    TPdvNFe nfe;
    r.setPdvNFe(&nfe);
    EXPECT_EQ(r.PathPDF(), base); // no document: unchanged

    TNFe &doc = nfe.NotasFiscais().Add()->NFe();
    doc.Ide->modelo = 65;
    doc.Emit->CNPJCPF = S("12345678000195");
    doc.Emit->IE = S("00000000625213");
    doc.Ide->dEmi = PdvDateTime::FromQDate(QDate(2024, 3, 7));
    TArquivosConf &arq = nfe.Configuracoes().Arquivos;
    // With every separation on: CNPJ, then the model (65 gives NFCe), then the year and month of
    // dEmi (2024/03), then the literal model folder.
    arq.SepararPorCNPJ = arq.SepararPorModelo = arq.SepararPorAno = arq.SepararPorMes = true;
    arq.EmissaoPathNFe = arq.AdicionarLiteral = true;
    const QString esperado = base + S("12345678000195/NFCe/2024/03/NFCe/");
    EXPECT_EQ(r.PathPDF(), esperado);
    // Reading PathPDF also creates the directory.
    EXPECT_TRUE(QDir(esperado).exists());

    // Model 0 falls back to the component's configured model, giving NFe. Without month
    // separation, the month folder goes.
    doc.Ide->modelo = 0; // by the NF-e component's configured model
    arq.SepararPorMes = false;
    EXPECT_EQ(r.PathPDF(), base + S("12345678000195/NFe/2024/NFe/"));

    arq.AdicionarLiteral = false;
    // With the literal and emission-date options off, the expected path holds only the CNPJ and
    // the current year.
    arq.EmissaoPathNFe = false; // today's date
    EXPECT_EQ(r.PathPDF(), base + S("12345678000195/") + QDate::currentDate().toString(S("yyyy")) + S("/"));
}

} // namespace
