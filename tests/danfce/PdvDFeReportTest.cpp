#include "danfce/PdvDFeReport.h"

#include "DanfceTeste.h"
#include "platform/PdvUtil.h"
#include "support/ScopedLocale.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

TEST(PdvDFeReport, DefaultsAndClampedCounts)
{
    TPdvDFeReport r;
    EXPECT_EQ(r.NumCopias(), 1);
    EXPECT_TRUE(r.MostraPreview);
    EXPECT_DOUBLE_EQ(r.MargemDireita, 5.1);
    EXPECT_EQ(r.CasasDecimais().Name, S("CasasDecimais"));
    EXPECT_EQ(r.ExpandeLogoMarcaConfig().Name, S("ExpandeLogoMarcaConfig"));
    EXPECT_TRUE(r.ExpandeLogoMarcaConfig().Esticar);

    const struct
    {
        void (TCasasDecimais::*escrever)(int);
        int (TCasasDecimais::*ler)() const;
        int escrito, lido;
    } casas[] = {
        {&TCasasDecimais::setqCom, &TCasasDecimais::qCom, 7, 4},
        {&TCasasDecimais::setqCom, &TCasasDecimais::qCom, -3, 0},
        {&TCasasDecimais::setqCom, &TCasasDecimais::qCom, 3, 3},
        {&TCasasDecimais::setvUnCom, &TCasasDecimais::vUnCom, -1, 0},
        {&TCasasDecimais::setvUnCom, &TCasasDecimais::vUnCom, 11, 10},
        {&TCasasDecimais::setvUnCom, &TCasasDecimais::vUnCom, 10, 10},
    };
    for (const auto &c : casas) {
        (r.CasasDecimais().*c.escrever)(c.escrito);
        EXPECT_EQ((r.CasasDecimais().*c.ler)(), c.lido) << c.escrito;
    }

    r.setNumCopias(3);
    r.setNumCopias(-2);
    EXPECT_EQ(r.NumCopias(), 3);
    r.setNumCopias(0);
    EXPECT_EQ(r.NumCopias(), 0);
}

// Each step writes one property; the folder and the name are checked after it.
TEST(PdvDFeReport, PathPdfAndDocumentNameWriteRules)
{
    TPdvDFeReport r;
    const QString padrao = PastaDoExecutavel() + S("pdf/");
    EXPECT_EQ(r.PathPDF(), padrao);
    EXPECT_TRUE(r.NomeDocumento().isEmpty());

    enum Prop { Pasta, Nome };
    const struct
    {
        Prop prop;
        const char *escrito;
        const char *pasta; // nullptr: the default folder
        const char *nome;
    } passos[] = {
        {Pasta, "", nullptr, ""},                               // empty: the default stays
        {Pasta, "/tmp/vpdf/nota.pdf", "/tmp/vpdf/", "nota.pdf"}, // full file name: folder and name
        {Pasta, "  /tmp/outra  ", "/tmp/outra/", "nota.pdf"},     // trimmed, separator added
        {Pasta, "", "/tmp/outra/", "nota.pdf"},                   // empty does not bring back the default
        {Pasta, "/tmp/a.b/", "/tmp/a.b/", "nota.pdf"},            // a dot in a folder is no extension
        {Pasta, "recibo.pdf", "/tmp/a.b/", "recibo.pdf"},         // a bare name changes only the name
        {Nome, "cupom", "/tmp/a.b/", "cupom.pdf"},                // no extension: ".pdf"
        {Nome, "", "/tmp/a.b/", "cupom.pdf"},                     // empty leaves the name
        {Nome, "  lista.txt ", "/tmp/a.b/", "lista.txt"},         // another extension is kept
        {Nome, "/tmp/docs/venda", "/tmp/docs/", "venda.pdf"},     // a folder part moves to the folder
        {Nome, "/tmp/so-pasta/", "/tmp/so-pasta/", "venda.pdf"},  // folder only: the name stays
    };
    for (const auto &p : passos) {
        if (p.prop == Pasta)
            r.setPathPDF(S(p.escrito));
        else
            r.setNomeDocumento(S(p.escrito));
        EXPECT_EQ(r.PathPDF(), p.pasta ? S(p.pasta) : padrao) << p.escrito;
        EXPECT_EQ(r.NomeDocumento(), S(p.nome)) << p.escrito;
    }
}

TEST(PdvDFeReport, FolderHookOnlyWhenAsked)
{
    struct TReportComPasta : TPdvDFeReport
    {
        QString MontarPastaPDF(const QString &APath) const override { return APath + S("sub"); }
    } r;
    r.setPathPDF(S("/tmp/base"));
    EXPECT_EQ(r.PathPDF(), S("/tmp/base/"));
    r.UsaSeparadorPathPDF = true;
    EXPECT_EQ(r.PathPDF(), S("/tmp/base/sub/"));
}

// Brazilian notation whatever the machine's locale.
TEST(PdvDFeReport, QuantityAndUnitPriceTexts)
{
    enum Rotina { Qtd, QtdForcada, Unit };
    const struct
    {
        Rotina rotina;
        TDetFormato formato;
        int casas;
        const char *mascara;
        double valor;
        const char *esperado;
    } casos[] = {
        {Qtd, tdetInteger, 2, "", 3, "3"},                  // whole, not forced: plain
        {QtdForcada, tdetInteger, 2, "", 3, "3,00"},
        {Qtd, tdetInteger, 2, "", 0.5, "0,50"},
        {Qtd, tdetInteger, 2, "", 1234567, "1234567"},      // plain text has no thousands separator
        {Qtd, tdetInteger, 2, "", -2, "-2"},
        {Qtd, tdetInteger, 2, "", 0, "0"},
        {Qtd, tdetInteger, 2, "", -2.5, "-2,50"},           // a negative fraction is masked too
        {QtdForcada, tdetInteger, 2, "", 2.5, "2,50"},
        {QtdForcada, tdetInteger, 3, "", 1234.5, "1.234,500"},
        {QtdForcada, tdetInteger, 0, "", 2.6, "3"},          // mask "0"
        {QtdForcada, tdetMascara, 2, ",0.000", 1.5, "1,500"},
        {Unit, tdetInteger, 2, "", 10, "10,00"},
        {Unit, tdetInteger, 4, "", 1234.56789, "1.234,5679"},
        {Unit, tdetInteger, 0, "", 9.5, "10"},
        {Unit, tdetMascara, 2, ",0.000", 1.5, "1,500"},
        {Unit, tdetMascara, 2, "", 1.5, "1,50"},             // empty mask: ",0.00"
    };
    for (const char *local : {"pt_BR", "C", "en_US"}) {
        ScopedLocale escopo(local);
        for (const auto &c : casos) {
            TPdvDFeReport r;
            TCasasDecimais &cd = r.CasasDecimais();
            cd.Formato = c.formato;
            cd.setqCom(c.casas);
            cd.setvUnCom(c.casas);
            cd.MaskqCom = cd.MaskvUnCom = S(c.mascara);
            const QString texto = c.rotina == Unit ? r.FormatarValorUnitario(c.valor)
                                                   : r.FormatarQuantidade(c.valor, c.rotina == QtdForcada);
            EXPECT_EQ(texto, S(c.esperado)) << local << " " << c.valor;
        }
    }
}

} // namespace
