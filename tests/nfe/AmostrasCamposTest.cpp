// The receipt-relevant fields of every sample invoice, compared with a table taken from a reader known to
// read them right: a change to the reader that moves a name, an amount, a payment or a QR input of a file
// that reads right shows up here. VELNORI_GRAVAR_CAMPOS=1 writes the table anew (only after checking the
// differences by hand).
#include "nfe/PdvNFe.h"
#include "nfe/PdvNFeNotasFiscais.h"

#include <QDir>
#include <QFile>
#include <QTextStream>
#include <gtest/gtest.h>

namespace {

QString Amostras()
{
    // The samples directory comes from a compile-time macro, so the test reads the files in place.
    return QStringLiteral(VELNORI_SAMPLES_DIR "/nfe/");
}

QString Tabela()
{
    return QStringLiteral(VELNORI_SOURCE_DIR "/tests/nfe/dados/amostras-campos.txt");
}

QString Dinheiro(const Currency &c)
{
    // All money fields go through this one function, so their format in the table changes in one
    // place.
    return c.ToString();
}

// One line per field, "name=value"; values keep their characters as read (line breaks shown as \n).
void Escrever(QStringList &linhas, const QString &nome, const QString &valor)
{
    QString v = valor;
    // Backslashes are doubled first. Otherwise a real backslash followed by n in a value would
    // read the same as an escaped line break.
    v.replace(u'\\', QStringLiteral("\\\\")).replace(u'\r', QStringLiteral("\\r")).replace(u'\n', QStringLiteral("\\n"));
    linhas << nome + u'=' + v;
}

QStringList Campos(const QString &arquivo)
{
    QStringList l;
    // The "# file" header opens each file's block, and the comparison loop uses it to name the
    // file on a mismatch.
    l << QStringLiteral("# ") + arquivo;
    TPdvNFe pdv;
    try {
        pdv.NotasFiscais().LoadFromFile(Amostras() + arquivo);
    } catch (const std::exception &e) {
        // A load error becomes an "erro=" line in the table, and any documents counted after the
        // failure are still listed.
        l << QStringLiteral("erro=") + QString::fromUtf8(e.what());
    }
    for (int i = 0; i < pdv.NotasFiscais().Count(); ++i) {
        const TNFe &n = pdv.NotasFiscais().Items(i)->NFe();
        const QString d = QStringLiteral("doc%1.").arg(i);
        auto e = [&](const char *nome, const QString &valor) { Escrever(l, d + QLatin1String(nome), valor); };
        // Seventeen significant digits are enough to round-trip any double, so dates and unit
        // prices compare exactly.
        auto num = [](double v) { return QString::number(v, 'g', 17); };
        e("ID", n.infNFe->ID);
        e("versao", num(n.infNFe->Versao()));
        e("ide.natOp", n.Ide->natOp);
        e("ide.modelo.serie.nNF", QStringLiteral("%1/%2/%3").arg(n.Ide->modelo).arg(n.Ide->serie).arg(n.Ide->nNF));
        e("ide.dEmi", num(n.Ide->dEmi));
        e("ide.tpAmb.tpEmis.tpImp", QStringLiteral("%1/%2/%3").arg(int(n.Ide->tpAmb)).arg(int(n.Ide->tpEmis)).arg(int(n.Ide->tpImp)));
        e("ide.dhCont", num(n.Ide->dhCont));
        e("ide.xJust", n.Ide->xJust);
        e("emit.CNPJCPF", n.Emit->CNPJCPF);
        e("emit.xNome", n.Emit->xNome);
        e("emit.xFant", n.Emit->xFant);
        e("emit.IE", n.Emit->IE);
        const TEndereco &ee = *n.Emit->EnderEmit;
        // The issuer address carries CEP and phone; the recipient line below has neither.
        e("emit.ender", QStringList{ee.xLgr, ee.nro, ee.xCpl, ee.xBairro, ee.xMun, ee.UF, QString::number(ee.CEP), ee.fone}.join(u'|'));
        e("dest.CNPJCPF", n.Dest->CNPJCPF);
        e("dest.idEstrangeiro", n.Dest->idEstrangeiro);
        e("dest.xNome", n.Dest->xNome);
        const TEndereco &ed = *n.Dest->EnderDest;
        e("dest.ender", QStringList{ed.xLgr, ed.nro, ed.xCpl, ed.xBairro, ed.xMun, ed.UF}.join(u'|'));
        for (int k = 0; k < n.Det->Count(); ++k) {
            const TDetCollectionItem &det = *n.Det->Items(k);
            const TProd &p = *det.Prod;
            // One line per item, named docN.detK, with its fields joined by |.
            Escrever(l, d + QStringLiteral("det%1").arg(k),
                     QStringList{QString::number(p.nItem), p.cProd, p.cEAN, p.xProd, p.uCom, Dinheiro(p.qCom),
                                 num(p.vUnCom), Dinheiro(p.vProd), Dinheiro(p.vDesc), Dinheiro(p.vOutro),
                                 Dinheiro(p.vFrete), det.infAdProd}
                         .join(u'|'));
        }
        const TICMSTot &t = *n.Total->ICMSTot;
        e("total", QStringList{Dinheiro(t.vProd), Dinheiro(t.vDesc), Dinheiro(t.vFrete), Dinheiro(t.vSeg),
                               Dinheiro(t.vOutro), Dinheiro(t.vICMS), Dinheiro(t.vNF), Dinheiro(t.vTotTrib)}
                       .join(u'|'));
        for (int k = 0; k < n.pag->Count(); ++k) {
            const TpagCollectionItem &p = *n.pag->Items(k);
            Escrever(l, d + QStringLiteral("pag%1").arg(k),
                     QStringList{CodigoFormaPagamento(p.tPag), DescricaoFormaPagamento(p.tPag, p.xPag), Dinheiro(p.vPag),
                                 QString::number(int(p.tBand)), NomeBandeiraCartao(p.tBand), p.CNPJ, p.cAut}
                         .join(u'|'));
        }
        e("vTroco", Dinheiro(n.pag->vTroco));
        e("infAdic.infCpl", n.InfAdic->infCpl);
        e("infAdic.infAdFisco", n.InfAdic->infAdFisco);
        e("qrCode", n.infNFeSupl->qrCode);
        e("urlChave", n.infNFeSupl->urlChave);
        e("DigestValue", n.signature->DigestValue);
        e("prot", QStringList{n.procNFe->chNFe, n.procNFe->nProt, QString::number(n.procNFe->cStat), n.procNFe->xMotivo,
                              num(n.procNFe->dhRecbto)}
                      .join(u'|'));
    }
    return l;
}

TEST(AmostrasCampos, IguaisATabela)
{
    QStringList arquivos = QDir(Amostras()).entryList({QStringLiteral("*.xml")}, QDir::Files, QDir::Name);
    for (const QString &a : QDir(Amostras() + QStringLiteral("derived")).entryList({QStringLiteral("*.xml")}, QDir::Files, QDir::Name))
        arquivos << QStringLiteral("derived/") + a;
    // Too few files means the samples directory is missing or wrong, so comparing against the
    // table would mean little.
    ASSERT_GE(arquivos.size(), 35);
    QStringList atual;
    // Root files come first and then derived/, each sorted by name, so the order matches the
    // stored table.
    for (const QString &a : arquivos)
        atual << Campos(a);

    // Recording writes the current fields as the new table and skips the comparison.
    if (qEnvironmentVariableIntValue("VELNORI_GRAVAR_CAMPOS") == 1) {
        QDir().mkpath(QFileInfo(Tabela()).path());
        QFile f(Tabela());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write((atual.join(u'\n') + u'\n').toUtf8());
        GTEST_SKIP() << "tabela gravada";
    }
    QFile f(Tabela());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << Tabela().toStdString();
    QStringList esperado = QString::fromUtf8(f.readAll()).split(u'\n');
    // The table is written ending in '\n', so splitting leaves one empty last item that must not
    // count as a line.
    if (!esperado.isEmpty() && esperado.last().isEmpty())
        esperado.removeLast();
    // Line by line, so a difference names its file and field.
    QString arquivo;
    // The loop runs to the longer list, so missing or extra lines fail as well.
    for (qsizetype i = 0; i < std::max(atual.size(), esperado.size()); ++i) {
        const QString a = i < atual.size() ? atual[i] : QString();
        const QString e = i < esperado.size() ? esperado[i] : QString();
        if (e.startsWith(u'#'))
            arquivo = e;
        EXPECT_EQ(a.toStdString(), e.toStdString()) << arquivo.toStdString();
        // Once one side sits on a file header and the other does not, every later line would
        // differ, so the loop stops rather than report a cascade.
        if (a != e && a.startsWith(u'#') != e.startsWith(u'#'))
            break; // the lists no longer line up
    }
}

} // namespace
