/*
 * Fills a TNFe from the XML text held by Leitor, one group at a time. LerXml drives the read: it
 * checks the Id and versao attributes of infNFe, then calls one reader per group in a fixed order.
 * Each reader selects a group with Achou (a level, a tag and an occurrence) and reads that group's
 * fields through the typed helpers Str, Esp, Int, Dbl, Cur and Dat. The version is set first and
 * decides which fields later readers look for, and the operation type read by LerIde sets each
 * item's default IPI CST. TBlocoItens cuts the items one at a time out of the block before the
 * totals, and each item is loaded into Leitor as its own text; the whole text is put back before
 * the totals are read.
 */
#include "nfe/dfeNFeR.h"

#include "platform/PdvException.h"
#include "platform/PdvInteiro.h"
#include "platform/PdvUtil.h"
#include "platform/PdvXmlUtil.h"

#include <QStringMatcher>
#include <algorithm>

namespace {

// A code read as text, converted by its table; the conversion's success flag is not looked at.
template <class E>
E Codigo(E (*conversao)(bool &, const QString &), const QString &texto)
{
    bool ok = false;
    return conversao(ok, texto);
}

// Money, quantity and rate fields of a group, read by table: tag, read type and the field.
template <class G>
struct Moeda
{
    // Tag name of the field, passed to the field reader as the tag to look for.
    const char16_t *tag;
    // Read type handed to rCampo for this field; the tables in this file use tcDe2 and tcDe4.
    TdfeTipoCampo tipo;
    // Pointer to the Currency member of G that receives the value, so one static table serves
    // every object of that group type.
    Currency G::*campo;
};

// Decimal text of a number as the layout's code tables hold it: 1 and 1.00 both give "1".
QString TextoDoNumero(double valor)
{
    // Format 'g' with 15 significant digits writes no trailing zeros and no point for whole
    // numbers, so 2.0 gives "2" while 0.5 gives "0.5".
    return QString::number(valor, 'g', 15);
}

// Whether the text holds a CR LF pair. The carriage returns (none in most documents) are found with the
// single-character search, which passes over a long text far faster than a search for the pair.
bool TemCrLf(QStringView texto)
{
    // Each carriage return is checked for a line feed right after it; a return at the very end of
    // the text has nothing after it and is passed over by the size check.
    for (qsizetype p = texto.indexOf(u'\r'); p >= 0; p = texto.indexOf(u'\r', p + 1))
        if (p + 1 < texto.size() && texto[p + 1] == u'\n')
            return true;
    return false;
}

// The block of invoice items while they are cut out of it one by one. Logically the block is one text from
// which each item, once read, is removed; removing a text from the middle of a long block over and over would
// copy the block once per item. Here the block is kept as the text before the items still to be read (what
// stood between removed items, normally a few blanks) followed by the unread part of the original block,
// which is never copied: the searches and removals give the same positions and texts as on the logical
// block, in time proportional to the block.
class TBlocoItens
{
public:
    // The block is texto from `inicio` up to, not including, `fim`.
    TBlocoItens(const QString &texto, qsizetype inicio, qsizetype fim) : FResto(texto), FPos(inicio), FFim(fim) {}

    // Search state of one pattern, kept between calls so the kept text is not searched again from
    // its start. Only positions in FInicio are cached; matches in the unread part are found anew
    // on each call. Every Busca in use must be passed to Remover so that its cache follows the
    // edits.
    struct Busca
    {
        // The pattern is kept as text because Procurar needs its length and searches FInicio and
        // the junction with it directly.
        explicit Busca(const QString &p) : padrao(p), localizador(p) {}
        QString padrao;
        // Prepared once: the library's search would prepare its skip table again at every item.
        QStringMatcher localizador;
        qsizetype primeiroNoInicio = -1; // first match lying wholly in FInicio
        qsizetype varrido = 0;           // FInicio searched up to here
    };

    // First position of the pattern in the logical block, -1 when absent.
    qsizetype Procurar(Busca &b) const
    {
        // m is the pattern's length; a match that crosses from FInicio into the unread part has at
        // most m - 1 characters on each side.
        const qsizetype m = b.padrao.size();
        // FInicio is searched only when no match is cached and it holds text not yet scanned;
        // Remover lowers varrido to the removal point, which also brings the search back here.
        if (b.primeiroNoInicio < 0 && b.varrido < FInicio.size()) {
            // The search restarts m - 1 characters before the scanned end so that a match cut by
            // that end is still found: with varrido 20 and an 11-character pattern it restarts at
            // 10.
            const qsizetype desde = std::max<qsizetype>(0, b.varrido - m + 1);
            b.primeiroNoInicio = FInicio.indexOf(b.padrao, desde);
            // From here on FInicio counts as scanned in full, whether a match was found or not.
            b.varrido = FInicio.size();
        }
        // A match wholly in FInicio comes before any match that touches the unread part, so it is
        // the answer.
        if (b.primeiroNoInicio >= 0)
            return b.primeiroNoInicio;
        if (!FInicio.isEmpty()) {
            // A match that begins in the kept text and ends in the unread part.
            const qsizetype k = std::min<qsizetype>(m - 1, FInicio.size());
            const QString juncao = FInicio.right(k) + Resto().mid(FPos, m - 1).toString();
            const qsizetype j = juncao.indexOf(b.padrao);
            // A match starting at or after k lies wholly in the unread part; the search below
            // finds it there.
            if (j >= 0 && j < k)
                return FInicio.size() - k + j;
        }
        // The unread part is searched from FPos inside the view cut at FFim, and the hit is
        // shifted into the logical block: a hit 40 characters past FPos, with a FInicio of 3
        // characters, is logical position 43.
        const qsizetype r = b.localizador.indexIn(Resto(), FPos);
        return r < 0 ? -1 : FInicio.size() + (r - FPos);
    }

    // Where the text at `pos` of the logical block starts in the text the block was given in, -1 when it
    // does not lie there in one piece.
    qsizetype NoOriginal(qsizetype pos) const { return pos >= FInicio.size() ? FPos + (pos - FInicio.size()) : -1; }

    // Copies n characters from logical position pos. A start in the unread part is read straight
    // from there. A start in FInicio takes what FInicio holds and goes on with the unread part
    // from FPos, just as the logical block joins them. Near the block's end the copy can be
    // shorter than n.
    QString Trecho(qsizetype pos, qsizetype n) const
    {
        if (pos >= FInicio.size())
            return Resto().mid(FPos + (pos - FInicio.size()), n).toString();
        QString t = FInicio.mid(pos, n);
        if (t.size() < n)
            t += Resto().mid(FPos, n - t.size());
        return t;
    }

    // Removes `n` characters at `pos` of the logical block.
    void Remover(qsizetype pos, qsizetype n, Busca &a, Busca &b)
    {
        const qsizetype tamanho = FInicio.size();
        // The removal starts in the unread part. The unread text before it moves to the end of
        // FInicio, and reading resumes after the removed text, never past FFim. For example, a
        // FInicio of 2 characters, FPos 100, pos 5 and n 30 append characters 100 to 102 and set
        // FPos to 133. FInicio only grows at its end here, so cached matches and varrido stay
        // valid and the next Procurar scans only the new tail.
        if (pos >= tamanho) {
            const qsizetype p = FPos + (pos - tamanho);
            FInicio += Resto().mid(FPos, p - FPos);
            FPos = std::min(FFim, p + n);
            return;
        }
        // The removed range lies wholly in FInicio, so only FInicio changes and the unread part is
        // untouched.
        if (pos + n <= tamanho) {
            FInicio.remove(pos, n);
        } else {
            // The range runs from FInicio into the unread part: FInicio is cut at pos and FPos
            // skips the pos + n - tamanho characters removed beyond it. For example, tamanho 4,
            // pos 2 and n 10 leave 2 characters in FInicio and advance FPos by 8.
            FPos = std::min(FFim, FPos + (pos + n - tamanho));
            FInicio.truncate(pos);
        }
        // What lay before `pos` is unchanged; matches at or after it must be searched again.
        for (Busca *x : {&a, &b}) {
            if (x->primeiroNoInicio >= 0 && x->primeiroNoInicio + x->padrao.size() > pos)
                x->primeiroNoInicio = -1;
            // Lowering varrido makes the next Procurar rescan from pos - m + 1, so a match formed
            // where the two sides now meet at pos is found.
            x->varrido = std::min(x->varrido, pos);
        }
    }

private:
    // Text of the logical block before the unread part: what was left between removed items, plus
    // unread text that Remover moved here.
    QString FInicio;
    // The given text cut at the block's end, so that no search or copy reaches past FFim.
    QStringView Resto() const { return QStringView(FResto).left(FFim); }

    // The text the block was given in; only the part from FPos up to FFim is still unread.
    QString FResto;
    // Start of the unread part within FResto.
    qsizetype FPos = 0;
    // End of the block within FResto, not included.
    qsizetype FFim = 0;
};

} // namespace

// Every Ler method below fills FNFe, which is set here from the document passed in.
TNFeR::TNFeR(TNFe &AOwner) : FNFe(AOwner) {}

// Str, Esp, Int, Dbl, Cur and Dat each read one field of the group Leitor currently holds,
// differing only in the read type and in how the result is converted.
QString TNFeR::Str(const QString &tag)
{
    return Leitor.rCampo(tcStr, tag).toString();
}

// Like Str but with read type tcEsp, which this file uses for keys and codes such as refNFe, CFOP
// and CODIF.
QString TNFeR::Esp(const QString &tag)
{
    return Leitor.rCampo(tcEsp, tag).toString();
}

int TNFeR::Int(const QString &tag)
{
    return Leitor.rCampo(tcInt, tag).toInt();
}

double TNFeR::Dbl(TdfeTipoCampo tipo, const QString &tag)
{
    return Leitor.rCampo(tipo, tag).toDouble();
}

Currency TNFeR::Cur(TdfeTipoCampo tipo, const QString &tag)
{
    const double valor = Leitor.rCampo(tipo, tag).toDouble();
    // A value of zero gives a default Currency rather than one converted from 0.0; any other value
    // goes through Currency::FromDouble.
    return valor == 0 ? Currency() : Currency::FromDouble(valor);
}

TDateTime TNFeR::Dat(TdfeTipoCampo tipo, const QString &tag)
{
    // The number that rCampo yields for the date, time or date-time field becomes the TDateTime.
    return Leitor.rCampo(tipo, tag).toDouble();
}

bool TNFeR::Achou(int nivel, const QString &tag, int item)
{
    // rExtrai takes the item-th group named tag at the given level, and the field reads that
    // follow look in that group. Achou reports whether the group was found, so loops that count
    // item up from 1 stop at the first missing occurrence.
    return !Leitor.rExtrai(nivel, tag, QString(), item).isEmpty();
}

double TNFeR::Versao() const
{
    // Version of the infNFe being read. LerXml sets it before any group reader runs, and every
    // version test below depends on that.
    return FNFe.infNFe->Versao();
}

bool TNFeR::LerXml()
{
    // The whole text is kept in a local because LerItens replaces Leitor's text item by item; the
    // local is used to restore Leitor and is handed to LerAssinatura.
    const QString inteiro = Leitor.Arquivo();
    // Leitor starts on the whole text, so level-1 groups are looked for in all of it.
    Leitor.setGrupo(inteiro);
    // The document's quote character, taken from how versao is written: a double quote when
    // versao=" appears, a single quote otherwise. LerItens falls back on it for items whose own
    // quote cannot be read.
    FAspas = inteiro.contains(QLatin1String("versao=\"")) ? u'"' : u'\'';

    FNFe.infNFe->ID = Leitor.rAtributo(QStringLiteral("Id="), QStringLiteral("infNFe")).toString();
    // An Id with no digits counts as missing, like an absent one, and the read stops with an
    // exception.
    if (ManterDigitos(FNFe.infNFe->ID).isEmpty())
        throw Exception(QStringLiteral("Não encontrei o atributo: Id"));
    const QString versao = Leitor.rAtributo(QStringLiteral("versao="), QStringLiteral("infNFe")).toString();
    // With -1 as the value for text it cannot read, an absent or unreadable versao stops the read.
    if (TextoParaFloatPadrao(versao, -1) == -1)
        throw Exception(QStringLiteral("Não encontrei o atributo: versao"));
    FNFe.infNFe->setVersao(TextoParaFloatFlexivel(versao));

    // The order matters: LerIde runs before LerItens because LerIPI takes its default CST from
    // Ide->tpNF.
    LerIde();
    LerEmit();
    LerAvulsa();
    LerDest();
    LerLocal(QStringLiteral("retirada"), *FNFe.Retirada);
    LerLocal(QStringLiteral("entrega"), *FNFe.Entrega);
    LerAutXML();
    // The items are cut from the whole text directly, not from a group that Leitor has selected.
    LerItens(inteiro);
    // Puts the whole text back into Leitor after LerItens loaded each item into it; the totals and
    // every later group are looked for in it.
    Leitor.setArquivo(inteiro);
    LerTotal();
    LerTransp();
    LerCobr();
    LerPag();
    LerDemaisGrupos();
    // The signature is read from the whole text, not from the last group selected.
    LerAssinatura(inteiro);
    // infNFeSupl and protNFe are looked for in the whole text that LerAssinatura has set.
    LerSuplementoEProtocolo();
    // Returns true whenever the checks above pass; groups that are absent are skipped by their own
    // readers.
    return true;
}

void TNFeR::LerIde()
{
    // Without an ide group nothing of Ide is read, and NFref is not cleared.
    if (!Achou(1, QStringLiteral("ide")))
        return;
    TIde &ide = *FNFe.Ide;
    ide.cUF = Int(QStringLiteral("cUF"));
    ide.cNF = Int(QStringLiteral("cNF"));
    // A cNF read as zero is stored as -2 instead.
    if (ide.cNF == 0)
        ide.cNF = -2;
    ide.natOp = Str(QStringLiteral("natOp"));
    ide.indPag = Codigo(IndicadorPagamentoDoCodigo, Str(QStringLiteral("indPag")));
    ide.modelo = Int(QStringLiteral("mod"));
    ide.serie = Int(QStringLiteral("serie"));
    ide.nNF = Int(QStringLiteral("nNF"));
    // From version 3.00, emission and exit are read as date-times; earlier versions carry dates
    // plus a separate exit time.
    if (Versao() >= 3.00) {
        ide.dEmi = Dat(tcDatHor, QStringLiteral("dhEmi"));
        ide.dSaiEnt = Dat(tcDatHor, QStringLiteral("dhSaiEnt"));
    } else {
        ide.dEmi = Dat(tcDat, QStringLiteral("dEmi"));
        ide.dSaiEnt = Dat(tcDat, QStringLiteral("dSaiEnt"));
        ide.hSaiEnt = Dat(tcHor, QStringLiteral("hSaiEnt"));
    }
    ide.tpNF = Codigo(TipoNFeDoCodigo, Str(QStringLiteral("tpNF")));
    // idDest, indFinal and indPres are read only from version 3.00, and indIntermed only from
    // 4.00; on older versions these fields keep what Ide already held.
    if (Versao() >= 3.00)
        ide.idDest = Codigo(DestinoOperacaoDoCodigo, Str(QStringLiteral("idDest")));
    ide.cMunFG = Int(QStringLiteral("cMunFG"));
    ide.tpImp = Codigo(TipoImpressaoDoCodigo, Str(QStringLiteral("tpImp")));
    ide.tpEmis = Codigo(TipoEmissaoDoCodigo, Str(QStringLiteral("tpEmis")));
    ide.cDV = Int(QStringLiteral("cDV"));
    ide.tpAmb = Codigo(TipoAmbienteDoCodigo, Str(QStringLiteral("tpAmb")));
    ide.finNFe = Codigo(FinalidadeNFeDoCodigo, Str(QStringLiteral("finNFe")));
    if (Versao() >= 3.00) {
        ide.indFinal = Codigo(ConsumidorFinalDoCodigo, Str(QStringLiteral("indFinal")));
        ide.indPres = Codigo(PresencaCompradorDoCodigo, Str(QStringLiteral("indPres")));
    }
    if (Versao() >= 4.00)
        ide.indIntermed = Codigo(IndIntermedDoCodigo, Str(QStringLiteral("indIntermed")));
    ide.procEmi = Codigo(ProcessoEmissaoDoCodigo, Str(QStringLiteral("procEmi")));
    ide.verProc = Str(QStringLiteral("verProc"));
    ide.dhCont = Dat(tcDatHor, QStringLiteral("dhCont"));
    ide.xJust = Str(QStringLiteral("xJust"));

    // Each reference reads its fields from the whole NFref group: the first "mod" there is the ECF model too.
    ide.NFref->Clear();
    // One reference per NFref occurrence, counting from 1, each added as a new item of the cleared
    // collection.
    for (int i = 1; Achou(2, QStringLiteral("NFref"), i); ++i) {
        TNFrefCollectionItem &ref = *ide.NFref->New();
        ref.refNFe = Esp(QStringLiteral("refNFe"));
        // The paper-invoice and producer references are filled only when their own groups hold
        // text other than blanks.
        if (!Esp(QStringLiteral("refNF")).trimmed().isEmpty()) {
            ref.RefNF->cUF = Int(QStringLiteral("cUF"));
            ref.RefNF->AAMM = Esp(QStringLiteral("AAMM"));
            ref.RefNF->CNPJ = Esp(QStringLiteral("CNPJ"));
            ref.RefNF->modelo = Int(QStringLiteral("mod"));
            ref.RefNF->serie = Int(QStringLiteral("serie"));
            ref.RefNF->nNF = Int(QStringLiteral("nNF"));
        }
        if (!Esp(QStringLiteral("refNFP")).trimmed().isEmpty()) {
            ref.RefNFP->cUF = Int(QStringLiteral("cUF"));
            ref.RefNFP->AAMM = Esp(QStringLiteral("AAMM"));
            ref.RefNFP->CNPJCPF = Leitor.rCampoCNPJCPF();
            ref.RefNFP->IE = Esp(QStringLiteral("IE"));
            // Stored as the text of the integer read, so a model written with a leading zero loses
            // it: 04 becomes "4".
            ref.RefNFP->modelo = QString::number(Int(QStringLiteral("mod")));
            ref.RefNFP->serie = Int(QStringLiteral("serie"));
            ref.RefNFP->nNF = Int(QStringLiteral("nNF"));
        }
        ref.refCTe = Esp(QStringLiteral("refCTe"));
        ref.RefECF->modelo = Codigo(ECFModRefDoCodigo, Str(QStringLiteral("mod")));
        ref.RefECF->nECF = Str(QStringLiteral("nECF"));
        ref.RefECF->nCOO = Str(QStringLiteral("nCOO"));
    }
}

// Reads an address from the current group; used for enderEmit and enderDest. With padraoBrasil, a
// country code of zero becomes 1058 and an empty country name becomes BRASIL.
void TNFeR::LerEndereco(TEndereco &e, bool padraoBrasil)
{
    e.xLgr = Str(QStringLiteral("xLgr"));
    e.nro = Str(QStringLiteral("nro"));
    e.xCpl = Str(QStringLiteral("xCpl"));
    e.xBairro = Str(QStringLiteral("xBairro"));
    e.cMun = Int(QStringLiteral("cMun"));
    e.xMun = Str(QStringLiteral("xMun"));
    e.UF = Str(QStringLiteral("UF"));
    // CEP is stored as an integer, so leading zeros are not kept.
    e.CEP = Int(QStringLiteral("CEP"));
    e.cPais = Int(QStringLiteral("cPais"));
    if (padraoBrasil && e.cPais == 0)
        e.cPais = 1058;
    e.xPais = Str(QStringLiteral("xPais"));
    if (padraoBrasil && e.xPais.isEmpty())
        e.xPais = QStringLiteral("BRASIL");
    e.fone = Str(QStringLiteral("fone"));
}

void TNFeR::LerEmit()
{
    if (Achou(1, QStringLiteral("emit"))) {
        TEmit &emit = *FNFe.Emit;
        emit.CNPJCPF = Leitor.rCampoCNPJCPF();
        emit.xNome = Str(QStringLiteral("xNome"));
        emit.xFant = Str(QStringLiteral("xFant"));
        emit.IE = Str(QStringLiteral("IE"));
        emit.IEST = Str(QStringLiteral("IEST"));
        emit.IM = Str(QStringLiteral("IM"));
        emit.CNAE = Str(QStringLiteral("CNAE"));
        emit.CRT = Codigo(CRTDoCodigo, Str(QStringLiteral("CRT")));
    }
    // emit is selected again at level 1 right before enderEmit is looked for at level 2 beneath
    // it.
    Achou(1, QStringLiteral("emit"));
    if (Achou(2, QStringLiteral("enderEmit")))
        LerEndereco(*FNFe.Emit->EnderEmit, true);
}

void TNFeR::LerAvulsa()
{
    // Nothing of Avulsa changes when the document has no avulsa group.
    if (!Achou(1, QStringLiteral("avulsa")))
        return;
    TAvulsa &a = *FNFe.Avulsa;
    a.CNPJ = Str(QStringLiteral("CNPJ"));
    a.xOrgao = Str(QStringLiteral("xOrgao"));
    a.matr = Str(QStringLiteral("matr"));
    a.xAgente = Str(QStringLiteral("xAgente"));
    a.fone = Str(QStringLiteral("fone"));
    a.UF = Str(QStringLiteral("UF"));
    a.nDAR = Str(QStringLiteral("nDAR"));
    a.dEmi = Dat(tcDat, QStringLiteral("dEmi"));
    a.vDAR = Cur(tcDe2, QStringLiteral("vDAR"));
    a.repEmi = Str(QStringLiteral("repEmi"));
    a.dPag = Dat(tcDat, QStringLiteral("dPag"));
}

void TNFeR::LerDest()
{
    TDest &dest = *FNFe.Dest;
    // A document with no dest group marks the recipient as a non-contributor and reads nothing
    // else for it.
    if (!Achou(1, QStringLiteral("dest"))) {
        dest.indIEDest = inNaoContribuinte;
        return;
    }
    dest.CNPJCPF = Leitor.rCampoCNPJCPF();
    if (Versao() >= 3.00)
        dest.idEstrangeiro = Str(QStringLiteral("idEstrangeiro"));
    dest.xNome = Str(QStringLiteral("xNome"));
    if (Versao() >= 3.00)
        dest.indIEDest = Codigo(IndIEDestDoCodigo, Str(QStringLiteral("indIEDest")));
    dest.IE = Str(QStringLiteral("IE"));
    dest.ISUF = Str(QStringLiteral("ISUF"));
    if (Versao() >= 3.00)
        dest.IM = Str(QStringLiteral("IM"));
    dest.Email = Str(QStringLiteral("email"));

    // dest is selected again at level 1 so that enderDest is looked for beneath it.
    Achou(1, QStringLiteral("dest"));
    if (Achou(2, QStringLiteral("enderDest")))
        LerEndereco(*dest.EnderDest, true);
}

// Reads a retirada or entrega group, chosen by name, into l; unlike LerEndereco, no country
// defaults are applied.
void TNFeR::LerLocal(const QString &grupo, TLocal &l)
{
    if (!Achou(1, grupo))
        return;
    l.CNPJCPF = Leitor.rCampoCNPJCPF();
    l.xNome = Str(QStringLiteral("xNome"));
    l.xLgr = Str(QStringLiteral("xLgr"));
    l.nro = Str(QStringLiteral("nro"));
    l.xCpl = Str(QStringLiteral("xCpl"));
    l.xBairro = Str(QStringLiteral("xBairro"));
    l.cMun = Int(QStringLiteral("cMun"));
    l.xMun = Str(QStringLiteral("xMun"));
    l.UF = Str(QStringLiteral("UF"));
    l.CEP = Int(QStringLiteral("CEP"));
    l.cPais = Int(QStringLiteral("cPais"));
    l.xPais = Str(QStringLiteral("xPais"));
    l.fone = Str(QStringLiteral("fone"));
    l.Email = Str(QStringLiteral("email"));
    l.IE = Str(QStringLiteral("IE"));
}

void TNFeR::LerAutXML()
{
    // Cleared first, so the collection holds one CNPJ/CPF for each autXML group of this document.
    FNFe.autXML->Clear();
    for (int i = 1; Achou(1, QStringLiteral("autXML"), i); ++i)
        FNFe.autXML->New()->CNPJCPF = Leitor.rCampoCNPJCPF();
}

void TNFeR::LerItens(const QString &inteiro)
{
    static const QString kDet = QStringLiteral("<det nItem=");
    static const QString kFimDet = QStringLiteral("</det>");

    FNFe.Det->Clear();
    // Items must lie before "<total": the block runs from the first "<det nItem=" up to that tag.
    // If either tag is missing, or the first item comes after "<total", Det stays empty.
    const qsizetype total = inteiro.indexOf(QLatin1String("<total"));
    const qsizetype primeiro = inteiro.indexOf(kDet);
    if (total < 0 || primeiro < 0 || primeiro > total)
        return;
    // Without line breaks to remove, the block is read in place and each item is a piece of the whole text,
    // whose tags are indexed already.
    const bool pedacosDoTexto = !TemCrLf(QStringView(inteiro).mid(primeiro, total - primeiro));
    // With CR LF present, the block is copied once with every CR LF pair removed and is read from
    // position 0. Without them, no copy is made and the block is the range from primeiro up to
    // total of the whole text.
    const QString bloco = pedacosDoTexto
                              ? inteiro
                              : PdvXmlUtil::SubstituirTodos(inteiro.mid(primeiro, total - primeiro), u"\r\n", QStringView());
    TBlocoItens itens = pedacosDoTexto ? TBlocoItens(inteiro, primeiro, total) : TBlocoItens(bloco, 0, bloco.size());
    // One search state per pattern, kept for the whole loop so that each part of the block is
    // scanned about once.
    TBlocoItens::Busca buscaDet(kDet), buscaFim(kFimDet);
    // One-character text of the document's quote, for items whose own quote cannot be read.
    const QString aspas(FAspas);
    for (;;) {
        // Both searches return the first match left in the block; because each item is removed
        // once read, the next item's tags come first.
        const qsizetype ini = itens.Procurar(buscaDet);
        const qsizetype fim = itens.Procurar(buscaFim);
        // The item runs from its "<det nItem=" through its "</det>"; without both in that order no item
        // text holds "<det nItem=" and reading stops.
        if (ini < 0 || fim < 0 || fim + kFimDet.size() - ini < kDet.size())
            break;
        // With fim 50 and ini 100, the test above gives 50 + 6 - 100 = -44, below 11, so a closing
        // tag before the opening one ends the loop. Past that test, tamanho is at least 11.
        const qsizetype tamanho = fim + kFimDet.size() - ini;
        // Copied before Remover runs, because Remover changes the block.
        const QString item = itens.Trecho(ini, tamanho);
        const qsizetype original = itens.NoOriginal(ini);
        // setArquivoTrecho gets the length 5 of the "Item " prefix and the item's start in the
        // whole text. An item that NoOriginal cannot place, and any item of a copied block, goes
        // in through setArquivo with only the prefix.
        if (pedacosDoTexto && original >= 0)
            Leitor.setArquivoTrecho(QStringLiteral("Item ") + item, 5, inteiro, original);
        else
            Leitor.setArquivo(QStringLiteral("Item ") + item);

        // For example, an item starting <det nItem="3"> has "nItem=" at 5, so n = 12 is just past
        // the opening quote and item[11] is that quote. The closing quote is found at 13, and
        // mid(12, 1) gives 3.
        const qsizetype n = item.indexOf(QLatin1String("nItem=")) + 7;
        // Each item by its own quote: a writer may quote the items otherwise than the document's version.
        const QChar propria = n - 1 < item.size() ? item[n - 1] : QChar();
        const QString aspasItem = (propria == u'"' || propria == u'\'') ? QString(propria) : aspas;
        // The closing quote is searched for from n; without one, the number is read from empty
        // text.
        const qsizetype f = item.indexOf(aspasItem, n);
        const int nItem = StrToInt(f < 0 ? QString() : item.mid(n, f - n));

        // Removed before the item is parsed, so the next round finds the next item.
        itens.Remover(ini, tamanho, buscaDet, buscaFim);

        // Selects the item's det group in the item text Leitor now holds, rebuilt with the quote
        // and the number read above.
        Leitor.rExtrai(1, QStringLiteral("det nItem=") + aspasItem + QString::number(nItem) + aspasItem,
                       QStringLiteral("det"));
        TDetCollectionItem &det = *FNFe.Det->New();
        // nItem comes from the attribute, not from the item's place in the loop.
        det.Prod->nItem = nItem;
        LerDet(det);
    }
}

void TNFeR::LerDet(TDetCollectionItem &det)
{
    // infAdProd is read from the det group before prod and imposto are selected beneath it.
    det.infAdProd = Str(QStringLiteral("infAdProd"));
    LerProd(*det.Prod);
    LerImposto(det);
}

void TNFeR::LerProd(TProd &p)
{
    // The product fields below are read from prod at level 2 under the item's det; its nested
    // groups are at level 3 within it.
    Leitor.rExtrai(2, QStringLiteral("prod"));
    p.cProd = Str(QStringLiteral("cProd"));
    p.cEAN = Str(QStringLiteral("cEAN"));
    p.cBarra = Str(QStringLiteral("cBarra"));
    p.xProd = Str(QStringLiteral("xProd"));
    p.NCM = Str(QStringLiteral("NCM"));
    p.CEST = Str(QStringLiteral("CEST"));
    // indEscala, CNPJFab and cBenef are read only from version 4.00.
    if (Versao() >= 4.00) {
        p.indEscala = Codigo(IndEscalaDoCodigo, Str(QStringLiteral("indEscala")));
        p.CNPJFab = Str(QStringLiteral("CNPJFab"));
        p.cBenef = Str(QStringLiteral("cBenef"));
    }
    p.EXTIPI = Str(QStringLiteral("EXTIPI"));
    p.CFOP = Esp(QStringLiteral("CFOP"));
    p.uCom = Str(QStringLiteral("uCom"));
    p.qCom = Cur(tcDe4, QStringLiteral("qCom"));
    // Unit values are kept as double and read with tcDe10, not as Currency like the amounts.
    p.vUnCom = Dbl(tcDe10, QStringLiteral("vUnCom"));
    p.vProd = Cur(tcDe2, QStringLiteral("vProd"));
    p.cEANTrib = Str(QStringLiteral("cEANTrib"));
    p.cBarraTrib = Str(QStringLiteral("cBarraTrib"));
    p.uTrib = Str(QStringLiteral("uTrib"));
    p.qTrib = Cur(tcDe4, QStringLiteral("qTrib"));
    p.vUnTrib = Dbl(tcDe10, QStringLiteral("vUnTrib"));
    p.vFrete = Cur(tcDe2, QStringLiteral("vFrete"));
    p.vSeg = Cur(tcDe2, QStringLiteral("vSeg"));
    p.vDesc = Cur(tcDe2, QStringLiteral("vDesc"));
    p.vOutro = Cur(tcDe2, QStringLiteral("vOutro"));
    // indTot goes through a number, so the code table gets the same text however many decimals the
    // field is written with.
    p.IndTot = Codigo(IndicadorTotalDoCodigo, TextoDoNumero(Dbl(tcDe2, QStringLiteral("indTot"))));
    p.xPed = Str(QStringLiteral("xPed"));
    p.nItemPed = Str(QStringLiteral("nItemPed"));
    p.nRECOPI = Str(QStringLiteral("nRECOPI"));
    p.nFCI = Str(QStringLiteral("nFCI"));

    p.NVE->Clear();
    // Each list is cleared and then filled with one item per occurrence found, counting from 1.
    for (int i = 1; Achou(3, QStringLiteral("NVE"), i); ++i)
        p.NVE->New()->NVE = Str(QStringLiteral("NVE"));

    p.DI->Clear();
    for (int i = 1; Achou(3, QStringLiteral("DI"), i); ++i) {
        TDICollectionItem &di = *p.DI->New();
        di.nDi = Str(QStringLiteral("nDI"));
        di.dDi = Dat(tcDat, QStringLiteral("dDI"));
        di.xLocDesemb = Str(QStringLiteral("xLocDesemb"));
        di.UFDesemb = Str(QStringLiteral("UFDesemb"));
        di.dDesemb = Dat(tcDat, QStringLiteral("dDesemb"));
        // tpViaTransp and tpIntermedio go through Int and back to text, which drops leading zeros
        // before the table lookup.
        di.tpViaTransp = Codigo(TipoViaTranspDoCodigo, QString::number(Int(QStringLiteral("tpViaTransp"))));
        di.vAFRMM = Cur(tcDe2, QStringLiteral("vAFRMM"));
        di.tpIntermedio = Codigo(TipoIntermedioDoCodigo, QString::number(Int(QStringLiteral("tpIntermedio"))));
        // The CNPJ is read with the CNPJ/CPF reader from the current DI group.
        di.CNPJ = Leitor.rCampoCNPJCPF();
        di.UFTerceiro = Str(QStringLiteral("UFTerceiro"));
        di.cExportador = Str(QStringLiteral("cExportador"));
        di.adi->Clear();
        // Additions are level-4 groups inside the current DI.
        for (int j = 1; Achou(4, QStringLiteral("adi"), j); ++j) {
            TAdiCollectionItem &adi = *di.adi->New();
            adi.nAdicao = Int(QStringLiteral("nAdicao"));
            adi.nSeqAdi = Int(QStringLiteral("nSeqAdic"));
            adi.cFabricante = Str(QStringLiteral("cFabricante"));
            adi.vDescDI = Cur(tcDe2, QStringLiteral("vDescDI"));
            adi.nDraw = Str(QStringLiteral("nDraw"));
        }
    }

    p.detExport->Clear();
    for (int i = 1; Achou(3, QStringLiteral("detExport"), i); ++i) {
        TdetExportCollectionItem &ex = *p.detExport->New();
        ex.nDraw = Str(QStringLiteral("nDraw"));
        // nRE, chNFe and qExport are read from the exportInd group selected beneath the current
        // detExport; nDraw was read just before, from detExport itself.
        Leitor.rExtrai(4, QStringLiteral("exportInd"));
        ex.nRE = Str(QStringLiteral("nRE"));
        ex.chNFe = Str(QStringLiteral("chNFe"));
        ex.qExport = Cur(tcDe4, QStringLiteral("qExport"));
    }

    p.rastro->Clear();
    for (int i = 1; Achou(3, QStringLiteral("rastro"), i); ++i) {
        TRastroCollectionItem &r = *p.rastro->New();
        r.nLote = Str(QStringLiteral("nLote"));
        r.qLote = Cur(tcDe3, QStringLiteral("qLote"));
        r.dFab = Dat(tcDat, QStringLiteral("dFab"));
        r.dVal = Dat(tcDat, QStringLiteral("dVal"));
        r.cAgreg = Str(QStringLiteral("cAgreg"));
    }

    // veicProd and comb are single groups, filled only when present; med and arma are lists, like
    // the groups above.
    if (Achou(3, QStringLiteral("veicProd"))) {
        TveicProd &v = *p.veicProd;
        v.tpOP = Codigo(TipoOperacaoDoCodigo, Str(QStringLiteral("tpOp")));
        v.chassi = Str(QStringLiteral("chassi"));
        v.cCor = Str(QStringLiteral("cCor"));
        v.xCor = Str(QStringLiteral("xCor"));
        v.pot = Str(QStringLiteral("pot"));
        v.Cilin = Str(QStringLiteral("cilin"));
        v.pesoL = Str(QStringLiteral("pesoL"));
        v.pesoB = Str(QStringLiteral("pesoB"));
        v.nSerie = Str(QStringLiteral("nSerie"));
        v.tpComb = Str(QStringLiteral("tpComb"));
        v.nMotor = Str(QStringLiteral("nMotor"));
        v.CMT = Str(QStringLiteral("CMT"));
        v.dist = Str(QStringLiteral("dist"));
        v.anoMod = Int(QStringLiteral("anoMod"));
        v.anoFab = Int(QStringLiteral("anoFab"));
        v.tpPint = Str(QStringLiteral("tpPint"));
        v.tpVeic = Int(QStringLiteral("tpVeic"));
        v.espVeic = Int(QStringLiteral("espVeic"));
        v.VIN = Str(QStringLiteral("VIN"));
        v.condVeic = Codigo(CondicaoVeiculoDoCodigo, Str(QStringLiteral("condVeic")));
        v.cMod = Str(QStringLiteral("cMod"));
        v.cCorDENATRAN = Str(QStringLiteral("cCorDENATRAN"));
        v.lota = Int(QStringLiteral("lota"));
        v.tpRest = Int(QStringLiteral("tpRest"));
    }

    p.med->Clear();
    for (int i = 1; Achou(3, QStringLiteral("med"), i); ++i) {
        TmedCollectionItem &m = *p.med->New();
        m.cProdANVISA = Str(QStringLiteral("cProdANVISA"));
        m.xMotivoIsencao = Str(QStringLiteral("xMotivoIsencao"));
        m.nLote = Str(QStringLiteral("nLote"));
        m.qLote = Cur(tcDe3, QStringLiteral("qLote"));
        m.dFab = Dat(tcDat, QStringLiteral("dFab"));
        m.dVal = Dat(tcDat, QStringLiteral("dVal"));
        m.vPMC = Cur(tcDe2, QStringLiteral("vPMC"));
    }

    p.arma->Clear();
    for (int i = 1; Achou(3, QStringLiteral("arma"), i); ++i) {
        TarmaCollectionItem &a = *p.arma->New();
        a.tpArma = Codigo(TipoArmaDoCodigo, Str(QStringLiteral("tpArma")));
        a.nSerie = Str(QStringLiteral("nSerie"));
        a.nCano = Str(QStringLiteral("nCano"));
        a.descr = Str(QStringLiteral("descr"));
    }

    if (Achou(3, QStringLiteral("comb"))) {
        TComb &c = *p.comb;
        c.cProdANP = Int(QStringLiteral("cProdANP"));
        c.pMixGN = Cur(tcDe4, QStringLiteral("pMixGN"));
        c.descANP = Str(QStringLiteral("descANP"));
        static const Moeda<TComb> moedas[] = {
            {u"pGLP", tcDe4, &TComb::pGLP},
            {u"pGNn", tcDe4, &TComb::pGNn},
            {u"pGNi", tcDe4, &TComb::pGNi},
            {u"vPart", tcDe2, &TComb::vPart},
        };
        LerMoedas(c, moedas);
        c.CODIF = Esp(QStringLiteral("CODIF"));
        c.qTemp = Cur(tcDe4, QStringLiteral("qTemp"));
        c.UFcons = Str(QStringLiteral("UFCons"));
        // Field names match in any case, so this is the fuel's own UFCons until ICMSCons says otherwise.
        c.ICMSCons->UFcons = Str(QStringLiteral("UFcons"));
        // Each sub-group of comb is selected at level 4, and its fields are read only when it is
        // present.
        if (Achou(4, QStringLiteral("CIDE"))) {
            c.CIDE->qBCProd = Cur(tcDe4, QStringLiteral("qBCProd"));
            c.CIDE->vAliqProd = Cur(tcDe4, QStringLiteral("vAliqProd"));
            c.CIDE->vCIDE = Cur(tcDe2, QStringLiteral("vCIDE"));
        }
        if (Achou(4, QStringLiteral("encerrante"))) {
            c.encerrante->nBico = Int(QStringLiteral("nBico"));
            c.encerrante->nBomba = Int(QStringLiteral("nBomba"));
            c.encerrante->nTanque = Int(QStringLiteral("nTanque"));
            c.encerrante->vEncIni = Cur(tcDe3, QStringLiteral("vEncIni"));
            c.encerrante->vEncFin = Cur(tcDe3, QStringLiteral("vEncFin"));
        }
        if (Achou(4, QStringLiteral("ICMSComb"))) {
            c.ICMS->vBCICMS = Cur(tcDe2, QStringLiteral("vBCICMS"));
            c.ICMS->vICMS = Cur(tcDe2, QStringLiteral("vICMS"));
            c.ICMS->vBCICMSST = Cur(tcDe2, QStringLiteral("vBCICMSST"));
            c.ICMS->vICMSST = Cur(tcDe2, QStringLiteral("vICMSST"));
        }
        if (Achou(4, QStringLiteral("ICMSInter"))) {
            c.ICMSInter->vBCICMSSTDest = Cur(tcDe2, QStringLiteral("vBCICMSSTDest"));
            c.ICMSInter->vICMSSTDest = Cur(tcDe2, QStringLiteral("vICMSSTDest"));
        }
        // When ICMSCons is present, its own UFCons replaces the value read from comb.
        if (Achou(4, QStringLiteral("ICMSCons"))) {
            c.ICMSCons->vBCICMSSTCons = Cur(tcDe2, QStringLiteral("vBCICMSSTCons"));
            c.ICMSCons->vICMSSTCons = Cur(tcDe2, QStringLiteral("vICMSSTCons"));
            c.ICMSCons->UFcons = Str(QStringLiteral("UFCons"));
        }
    }
}

void TNFeR::LerImposto(TDetCollectionItem &det)
{
    TImposto &imp = *det.Imposto;
    // The item's imposto group at level 2; each tax group below is at level 3 within it and is
    // read only when present.
    Leitor.rExtrai(2, QStringLiteral("imposto"));
    imp.vTotTrib = Cur(tcDe2, QStringLiteral("vTotTrib"));

    if (Achou(3, QStringLiteral("ICMS")))
        LerICMS(*imp.ICMS);
    if (Achou(3, QStringLiteral("ICMSUFDest")))
        LerICMSUFDest(*imp.ICMSUFDest);
    if (Achou(3, QStringLiteral("IPI")))
        LerIPI(*imp.IPI);
    if (Achou(3, QStringLiteral("II")))
        LerII(*imp.II);
    if (Achou(3, QStringLiteral("PIS")))
        LerPIS(*imp.PIS);
    if (Achou(3, QStringLiteral("PISST")))
        LerPISST(*imp.PISST);
    if (Achou(3, QStringLiteral("COFINS")))
        LerCOFINS(*imp.COFINS);
    if (Achou(3, QStringLiteral("COFINSST")))
        LerCOFINSST(*imp.COFINSST);
    if (Achou(3, QStringLiteral("ISSQN")))
        LerISSQN(*imp.ISSQN);
    // impostoDevol and obsItem are level-2 groups of the det, next to imposto.
    if (Achou(2, QStringLiteral("impostoDevol")))
        LerImpostoDevol(det);
    if (Achou(2, QStringLiteral("obsItem")))
        LerObsItem(det);
}

// Read from the ICMS group as a whole, whichever sub-group of tax situation holds the fields.
void TNFeR::LerICMS(TICMS &i)
{
    i.orig = Codigo(OrigemMercadoriaDoCodigo, Str(QStringLiteral("orig")));
    i.CST = Codigo(CSTIcmsDoCodigo, Str(QStringLiteral("CST")));
    // CSOSN goes through Int and back to text before the lookup, so leading zeros are dropped.
    i.CSOSN = Codigo(CSOSNDoCodigo, QString::number(Int(QStringLiteral("CSOSN"))));
    i.modBC = Codigo(DeterminacaoBaseIcmsDoCodigo, Str(QStringLiteral("modBC")));
    i.modBCST = Codigo(DeterminacaoBaseIcmsSTDoCodigo, Str(QStringLiteral("modBCST")));
    i.UFST = Str(QStringLiteral("UFST"));
    i.motDesICMS = Codigo(MotivoDesoneracaoICMSDoCodigo, Str(QStringLiteral("motDesICMS")));
    i.motDesICMSST = Codigo(MotivoDesoneracaoICMSDoCodigo, Str(QStringLiteral("motDesICMSST")));
    // Amounts, rates and percentages: none of them can fail, so they are read after the codes.
    static const Moeda<TICMS> moedas[] = {
        {u"pRedBC", tcDe2, &TICMS::pRedBC},
        {u"vBC", tcDe2, &TICMS::vBC},
        {u"pICMS", tcDe2, &TICMS::pICMS},
        {u"vICMSOp", tcDe2, &TICMS::vICMSOp},
        {u"pDif", tcDe4, &TICMS::pDif},
        {u"vICMSDif", tcDe2, &TICMS::vICMSDif},
        {u"vICMS", tcDe2, &TICMS::vICMS},
        {u"vBCFCP", tcDe2, &TICMS::vBCFCP},
        {u"pFCP", tcDe4, &TICMS::pFCP},
        {u"vFCP", tcDe2, &TICMS::vFCP},
        {u"pMVAST", tcDe2, &TICMS::pMVAST},
        {u"pRedBCST", tcDe2, &TICMS::pRedBCST},
        {u"vBCST", tcDe2, &TICMS::vBCST},
        {u"pICMSST", tcDe2, &TICMS::pICMSST},
        {u"vICMSST", tcDe2, &TICMS::vICMSST},
        {u"vBCFCPST", tcDe2, &TICMS::vBCFCPST},
        {u"pFCPST", tcDe4, &TICMS::pFCPST},
        {u"vFCPST", tcDe2, &TICMS::vFCPST},
        {u"pBCOp", tcDe2, &TICMS::pBCOp},
        {u"vBCSTRet", tcDe2, &TICMS::vBCSTRet},
        {u"vICMSSTRet", tcDe2, &TICMS::vICMSSTRet},
        {u"vICMSDeson", tcDe2, &TICMS::vICMSDeson},
        {u"vBCFCPSTRet", tcDe2, &TICMS::vBCFCPSTRet},
        {u"pFCPSTRet", tcDe4, &TICMS::pFCPSTRet},
        {u"vFCPSTRet", tcDe2, &TICMS::vFCPSTRet},
        {u"pST", tcDe4, &TICMS::pST},
        {u"pCredSN", tcDe2, &TICMS::pCredSN},
        {u"vCredICMSSN", tcDe2, &TICMS::vCredICMSSN},
        {u"vBCSTDest", tcDe2, &TICMS::vBCSTDest},
        {u"vICMSSTDest", tcDe2, &TICMS::vICMSSTDest},
        {u"pRedBCEfet", tcDe4, &TICMS::pRedBCEfet},
        {u"vBCEfet", tcDe2, &TICMS::vBCEfet},
        {u"pICMSEfet", tcDe4, &TICMS::pICMSEfet},
        {u"vICMSEfet", tcDe2, &TICMS::vICMSEfet},
        {u"vICMSSTDeson", tcDe2, &TICMS::vICMSSTDeson},
        {u"pFCPDif", tcDe4, &TICMS::pFCPDif},
        {u"vFCPDif", tcDe2, &TICMS::vFCPDif},
        {u"vFCPEfet", tcDe2, &TICMS::vFCPEfet},
        {u"vICMSSubstituto", tcDe2, &TICMS::vICMSSubstituto},
    };
    LerMoedas(i, moedas);

    // The group that shares the tax between states, or marks a substitution, refines the CST.
    if (Achou(4, QStringLiteral("ICMSPart"))) {
        if (i.CST == cst10)
            i.CST = cstPart10;
        else if (i.CST == cst90)
            i.CST = cstPart90;
    } else if (Achou(4, QStringLiteral("ICMSST"))) {
        if (i.CST == cst41)
            i.CST = cstRep41;
        else if (i.CST == cst60)
            i.CST = cstRep60;
    }
}

void TNFeR::LerICMSUFDest(TICMSUFDest &u)
{
    static const Moeda<TICMSUFDest> moedas[] = {
        {u"vBCUFDest", tcDe2, &TICMSUFDest::vBCUFDest},
        {u"vBCFCPUFDest", tcDe2, &TICMSUFDest::vBCFCPUFDest},
        {u"pFCPUFDest", tcDe2, &TICMSUFDest::pFCPUFDest},
        {u"pICMSUFDest", tcDe2, &TICMSUFDest::pICMSUFDest},
        {u"pICMSInter", tcDe2, &TICMSUFDest::pICMSInter},
        {u"pICMSInterPart", tcDe2, &TICMSUFDest::pICMSInterPart},
        {u"vFCPUFDest", tcDe2, &TICMSUFDest::vFCPUFDest},
        {u"vICMSUFDest", tcDe2, &TICMSUFDest::vICMSUFDest},
        {u"vICMSUFRemet", tcDe2, &TICMSUFDest::vICMSUFRemet},
    };
    LerMoedas(u, moedas);
}

void TNFeR::LerIPI(TIPI &ipi)
{
    ipi.clEnq = Str(QStringLiteral("clEnq"));
    ipi.CNPJProd = Str(QStringLiteral("CNPJProd"));
    ipi.cSelo = Str(QStringLiteral("cSelo"));
    ipi.qSelo = Int(QStringLiteral("qSelo"));
    ipi.cEnq = Str(QStringLiteral("cEnq"));
    // Default CST by operation type, taken from Ide->tpNF that LerIde read earlier: tnEntrada
    // gives ipi53, any other type gives ipi03. A CST found in IPITrib or IPINT replaces it.
    ipi.CST = FNFe.Ide->tpNF == tnEntrada ? ipi53 : ipi03;
    if (Achou(3, QStringLiteral("IPITrib"))) {
        ipi.CST = Codigo(CstIpiDoCodigo, Str(QStringLiteral("CST")));
        static const Moeda<TIPI> moedas[] = {
            {u"vBC", tcDe2, &TIPI::vBC},
            {u"qUnid", tcDe4, &TIPI::qUnid},
            {u"vUnid", tcDe4, &TIPI::vUnid},
            {u"pIPI", tcDe2, &TIPI::pIPI},
            {u"vIPI", tcDe2, &TIPI::vIPI},
        };
        LerMoedas(ipi, moedas);
    }
    // IPINT is looked for even after IPITrib; when both are found, the IPINT CST is the one kept.
    if (Achou(3, QStringLiteral("IPINT")))
        ipi.CST = Codigo(CstIpiDoCodigo, Str(QStringLiteral("CST")));
}

void TNFeR::LerII(TII &ii)
{
    ii.vBc = Cur(tcDe2, QStringLiteral("vBC"));
    ii.vDespAdu = Cur(tcDe2, QStringLiteral("vDespAdu"));
    ii.vII = Cur(tcDe2, QStringLiteral("vII"));
    ii.vIOF = Cur(tcDe2, QStringLiteral("vIOF"));
}

void TNFeR::LerPIS(TPIS &pis)
{
    pis.CST = Codigo(CstPisDoCodigo, Str(QStringLiteral("CST")));
    static const Moeda<TPIS> moedas[] = {
        {u"vBC", tcDe2, &TPIS::vBC},
        {u"pPIS", tcDe2, &TPIS::pPIS},
        {u"vPIS", tcDe2, &TPIS::vPIS},
        {u"qBCProd", tcDe4, &TPIS::qBCProd},
        {u"vAliqProd", tcDe4, &TPIS::vAliqProd},
    };
    LerMoedas(pis, moedas);
}

void TNFeR::LerPISST(TPISST &st)
{
    static const Moeda<TPISST> moedas[] = {
        {u"vBC", tcDe2, &TPISST::vBc},
        {u"pPIS", tcDe2, &TPISST::pPis},
        {u"qBCProd", tcDe4, &TPISST::qBCProd},
        {u"vAliqProd", tcDe4, &TPISST::vAliqProd},
        {u"vPIS", tcDe2, &TPISST::vPIS},
    };
    LerMoedas(st, moedas);
    // indSomaPISST is read after the amounts, from the same PISST group.
    st.indSomaPISST = Codigo(IndSomaPISSTDoCodigo, Str(QStringLiteral("indSomaPISST")));
}

void TNFeR::LerCOFINS(TCOFINS &c)
{
    c.CST = Codigo(CstCofinsDoCodigo, Str(QStringLiteral("CST")));
    static const Moeda<TCOFINS> moedas[] = {
        {u"vBC", tcDe2, &TCOFINS::vBC},
        {u"pCOFINS", tcDe2, &TCOFINS::pCOFINS},
        {u"qBCProd", tcDe4, &TCOFINS::qBCProd},
        {u"vAliqProd", tcDe4, &TCOFINS::vAliqProd},
        {u"vCOFINS", tcDe2, &TCOFINS::vCOFINS},
    };
    LerMoedas(c, moedas);
}

void TNFeR::LerCOFINSST(TCOFINSST &c)
{
    static const Moeda<TCOFINSST> moedas[] = {
        {u"vBC", tcDe2, &TCOFINSST::vBC},
        {u"pCOFINS", tcDe2, &TCOFINSST::pCOFINS},
        {u"qBCProd", tcDe4, &TCOFINSST::qBCProd},
        {u"vAliqProd", tcDe4, &TCOFINSST::vAliqProd},
        {u"vCOFINS", tcDe2, &TCOFINSST::vCOFINS},
    };
    LerMoedas(c, moedas);
    c.indSomaCOFINSST = Codigo(IndSomaCOFINSSTDoCodigo, Str(QStringLiteral("indSomaCOFINSST")));
}

void TNFeR::LerISSQN(TISSQN &s)
{
    static const Moeda<TISSQN> moedas[] = {
        {u"vBC", tcDe2, &TISSQN::vBC},
        {u"vAliq", tcDe2, &TISSQN::vAliq},
        {u"vISSQN", tcDe2, &TISSQN::vISSQN},
        {u"vDeducao", tcDe2, &TISSQN::vDeducao},
        {u"vOutro", tcDe2, &TISSQN::vOutro},
        {u"vDescIncond", tcDe2, &TISSQN::vDescIncond},
        {u"vDescCond", tcDe2, &TISSQN::vDescCond},
        {u"vISSRet", tcDe2, &TISSQN::vISSRet},
    };
    // Amounts come first, then the codes of the same group.
    LerMoedas(s, moedas);
    s.cMunFG = Int(QStringLiteral("cMunFG"));
    s.cListServ = Str(QStringLiteral("cListServ"));
    s.cSitTrib = Codigo(ISSQNcSitTribDoCodigo, Str(QStringLiteral("cSitTrib")));
    s.indISS = Codigo(IndISSDoCodigo, Str(QStringLiteral("indISS")));
    s.cServico = Str(QStringLiteral("cServico"));
    s.cMun = Int(QStringLiteral("cMun"));
    s.cPais = Int(QStringLiteral("cPais"));
    s.nProcesso = Str(QStringLiteral("nProcesso"));
    s.indIncentivo = Codigo(IndIncentivoDoCodigo, Str(QStringLiteral("indIncentivo")));
}

void TNFeR::LerImpostoDevol(TDetCollectionItem &det)
{
    det.pDevol = Cur(tcDe2, QStringLiteral("pDevol"));
    // vIPIDevol is read only when an IPI group is found at level 3 under impostoDevol.
    if (Achou(3, QStringLiteral("IPI")))
        det.vIPIDevol = Cur(tcDe2, QStringLiteral("vIPIDevol"));
}

void TNFeR::LerObsItem(TDetCollectionItem &det)
{
    if (Achou(3, QStringLiteral("obsCont"))) {
        // xCampo is an attribute of the group, read with rAtributo rather than as a field.
        det.obsCont->xCampo = Leitor.rAtributo(QStringLiteral("xCampo")).toString();
        det.obsCont->xTexto = Str(QStringLiteral("xTexto"));
    }
    if (Achou(3, QStringLiteral("obsFisco"))) {
        det.obsFisco->xCampo = Leitor.rAtributo(QStringLiteral("xCampo")).toString();
        det.obsFisco->xTexto = Str(QStringLiteral("xTexto"));
    }
}

void TNFeR::LerTotal()
{
    // Without a total group, none of the totals change.
    if (!Achou(1, QStringLiteral("total")))
        return;
    if (Achou(2, QStringLiteral("ICMSTot"))) {
        TICMSTot &t = *FNFe.Total->ICMSTot;
        static const Moeda<TICMSTot> moedas[] = {
            {u"vBC", tcDe2, &TICMSTot::vBC},
            {u"vICMS", tcDe2, &TICMSTot::vICMS},
            {u"vICMSDeson", tcDe2, &TICMSTot::vICMSDeson},
            {u"vFCPUFDest", tcDe2, &TICMSTot::vFCPUFDest},
            {u"vICMSUFDest", tcDe2, &TICMSTot::vICMSUFDest},
            {u"vICMSUFRemet", tcDe2, &TICMSTot::vICMSUFRemet},
            {u"vFCP", tcDe2, &TICMSTot::vFCP},
            {u"vBCST", tcDe2, &TICMSTot::vBCST},
            {u"vST", tcDe2, &TICMSTot::vST},
            {u"vFCPST", tcDe2, &TICMSTot::vFCPST},
            {u"vFCPSTRet", tcDe2, &TICMSTot::vFCPSTRet},
            {u"vProd", tcDe2, &TICMSTot::vProd},
            {u"vFrete", tcDe2, &TICMSTot::vFrete},
            {u"vSeg", tcDe2, &TICMSTot::vSeg},
            {u"vDesc", tcDe2, &TICMSTot::vDesc},
            {u"vII", tcDe2, &TICMSTot::vII},
            {u"vIPI", tcDe2, &TICMSTot::vIPI},
            {u"vIPIDevol", tcDe2, &TICMSTot::vIPIDevol},
            {u"vPIS", tcDe2, &TICMSTot::vPIS},
            {u"vCOFINS", tcDe2, &TICMSTot::vCOFINS},
            {u"vOutro", tcDe2, &TICMSTot::vOutro},
            {u"vNF", tcDe2, &TICMSTot::vNF},
            {u"vTotTrib", tcDe2, &TICMSTot::vTotTrib},
        };
        LerMoedas(t, moedas);
    }
    if (Achou(2, QStringLiteral("ISSQNtot"))) {
        TISSQNtot &t = *FNFe.Total->ISSQNtot;
        static const Moeda<TISSQNtot> moedas[] = {
            {u"vServ", tcDe2, &TISSQNtot::vServ},
            {u"vBC", tcDe2, &TISSQNtot::vBC},
            {u"vISS", tcDe2, &TISSQNtot::vISS},
            {u"vPIS", tcDe2, &TISSQNtot::vPIS},
            {u"vCOFINS", tcDe2, &TISSQNtot::vCOFINS},
        };
        LerMoedas(t, moedas);
        // From version 3.00, ISSQNtot adds the competence date, a second set of amounts and
        // cRegTrib.
        if (Versao() >= 3.00) {
            t.dCompet = Dat(tcDat, QStringLiteral("dCompet"));
            static const Moeda<TISSQNtot> moedas[] = {
                {u"vDeducao", tcDe2, &TISSQNtot::vDeducao},
                {u"vOutro", tcDe2, &TISSQNtot::vOutro},
                {u"vDescIncond", tcDe2, &TISSQNtot::vDescIncond},
                {u"vDescCond", tcDe2, &TISSQNtot::vDescCond},
                {u"vISSRet", tcDe2, &TISSQNtot::vISSRet},
            };
            LerMoedas(t, moedas);
            t.cRegTrib = Codigo(RegTribISSQNDoCodigo, Str(QStringLiteral("cRegTrib")));
        }
    }
    if (Achou(2, QStringLiteral("retTrib"))) {
        TretTrib &t = *FNFe.Total->retTrib;
        static const Moeda<TretTrib> moedas[] = {
            {u"vRetPIS", tcDe2, &TretTrib::vRetPIS},
            {u"vRetCOFINS", tcDe2, &TretTrib::vRetCOFINS},
            {u"vRetCSLL", tcDe2, &TretTrib::vRetCSLL},
            {u"vBCIRRF", tcDe2, &TretTrib::vBCIRRF},
            {u"vIRRF", tcDe2, &TretTrib::vIRRF},
            {u"vBCRetPrev", tcDe2, &TretTrib::vBCRetPrev},
            {u"vRetPrev", tcDe2, &TretTrib::vRetPrev},
        };
        LerMoedas(t, moedas);
    }
}

void TNFeR::LerTransp()
{
    if (!Achou(1, QStringLiteral("transp")))
        return;
    TTransp &t = *FNFe.Transp;
    t.modFrete = Codigo(ModalidadeFreteDoCodigo, Str(QStringLiteral("modFrete")));
    t.vagao = Str(QStringLiteral("vagao"));
    t.balsa = Str(QStringLiteral("balsa"));
    if (Achou(2, QStringLiteral("transporta"))) {
        t.Transporta->CNPJCPF = Leitor.rCampoCNPJCPF();
        t.Transporta->xNome = Str(QStringLiteral("xNome"));
        t.Transporta->IE = Str(QStringLiteral("IE"));
        t.Transporta->xEnder = Str(QStringLiteral("xEnder"));
        t.Transporta->xMun = Str(QStringLiteral("xMun"));
        t.Transporta->UF = Str(QStringLiteral("UF"));
    }
    if (Achou(2, QStringLiteral("retTransp"))) {
        t.retTransp->vServ = Cur(tcDe2, QStringLiteral("vServ"));
        t.retTransp->vBCRet = Cur(tcDe2, QStringLiteral("vBCRet"));
        t.retTransp->pICMSRet = Cur(tcDe2, QStringLiteral("pICMSRet"));
        t.retTransp->vICMSRet = Cur(tcDe2, QStringLiteral("vICMSRet"));
        t.retTransp->CFOP = Esp(QStringLiteral("CFOP"));
        // cMunFG is read as text and converted with StrToInt, not through the tcInt reader.
        t.retTransp->cMunFG = StrToInt(Str(QStringLiteral("cMunFG")));
    }
    if (Achou(2, QStringLiteral("veicTransp"))) {
        t.veicTransp->placa = Str(QStringLiteral("placa"));
        t.veicTransp->UF = Str(QStringLiteral("UF"));
        t.veicTransp->RNTC = Str(QStringLiteral("RNTC"));
    }
    // Trailers and volumes are lists; each volume's seals are level-3 groups within it.
    t.Reboque->Clear();
    for (int i = 1; Achou(2, QStringLiteral("reboque"), i); ++i) {
        TreboqueCollectionItem &r = *t.Reboque->New();
        r.placa = Str(QStringLiteral("placa"));
        r.UF = Str(QStringLiteral("UF"));
        r.RNTC = Str(QStringLiteral("RNTC"));
    }
    t.Vol->Clear();
    for (int i = 1; Achou(2, QStringLiteral("vol"), i); ++i) {
        TVolCollectionItem &v = *t.Vol->New();
        v.qVol = Int(QStringLiteral("qVol"));
        v.esp = Str(QStringLiteral("esp"));
        v.marca = Str(QStringLiteral("marca"));
        v.nVol = Str(QStringLiteral("nVol"));
        v.pesoL = Cur(tcDe3, QStringLiteral("pesoL"));
        v.pesoB = Cur(tcDe3, QStringLiteral("pesoB"));
        v.Lacres->Clear();
        for (int j = 1; Achou(3, QStringLiteral("lacres"), j); ++j)
            v.Lacres->New()->nLacre = Str(QStringLiteral("nLacre"));
    }
}

void TNFeR::LerCobr()
{
    if (!Achou(1, QStringLiteral("cobr")))
        return;
    // fat and dup are searched for at level 1, the same level as cobr.
    if (Achou(1, QStringLiteral("fat"))) {
        TFat &f = *FNFe.Cobr->Fat;
        f.nFat = Str(QStringLiteral("nFat"));
        static const Moeda<TFat> moedas[] = {
            {u"vOrig", tcDe2, &TFat::vOrig},
            {u"vDesc", tcDe2, &TFat::vDesc},
            {u"vLiq", tcDe2, &TFat::vLiq},
        };
        LerMoedas(f, moedas);
    }
    FNFe.Cobr->Dup->Clear();
    for (int i = 1; Achou(1, QStringLiteral("dup"), i); ++i) {
        TDupCollectionItem &d = *FNFe.Cobr->Dup->New();
        d.nDup = Str(QStringLiteral("nDup"));
        d.dVenc = Dat(tcDat, QStringLiteral("dVenc"));
        d.vDup = Cur(tcDe2, QStringLiteral("vDup"));
    }
}

void TNFeR::LerPag()
{
    // Before version 3.00, payments are not read and the collection is not cleared.
    if (Versao() < 3.00)
        return;
    TpagCollection &pag = *FNFe.pag;
    pag.Clear();
    QString grupo = QStringLiteral("pag");
    // From version 4.00, the pag group holds vTroco and the payments are its detPag groups; in
    // version 3.x, each pag group is one payment.
    if (Versao() >= 4.00) {
        if (Achou(1, QStringLiteral("pag")))
            pag.vTroco = Cur(tcDe2, QStringLiteral("vTroco"));
        grupo = QStringLiteral("detPag");
    }
    for (int i = 1; Achou(1, grupo, i); ++i) {
        TpagCollectionItem &p = *pag.New();
        p.indPag = Codigo(IndicadorPagamentoDoCodigo, Str(QStringLiteral("indPag")));
        p.tPag = Codigo(FormaPagamentoDoCodigo, Str(QStringLiteral("tPag")));
        p.xPag = Str(QStringLiteral("xPag"));
        p.vPag = Cur(tcDe2, QStringLiteral("vPag"));
        // Card data is read only when a card group is found at level 2 under the payment.
        if (Achou(2, QStringLiteral("card"))) {
            p.tpIntegra = Codigo(TpIntegraDoCodigo, Str(QStringLiteral("tpIntegra")));
            p.CNPJ = Str(QStringLiteral("CNPJ"));
            p.tBand = Codigo(BandeiraCartaoDoCodigo, Str(QStringLiteral("tBand")));
            p.cAut = Str(QStringLiteral("cAut"));
        }
    }
}

// Reads the additional information; LerDemaisGrupos calls it between infIntermed and exporta.
void TNFeR::LerInfAdic()
{
    if (!Achou(1, QStringLiteral("infAdic")))
        return;
    TInfAdic &a = *FNFe.InfAdic;
    a.infAdFisco = Str(QStringLiteral("infAdFisco"));
    a.infCpl = Str(QStringLiteral("infCpl"));
    a.obsCont->Clear();
    // obsCont, obsFisco and procRef are lists at level 2, each cleared and refilled, with xCampo
    // read as an attribute.
    for (int i = 1; Achou(2, QStringLiteral("obsCont"), i); ++i) {
        TobsContCollectionItem &o = *a.obsCont->New();
        o.xCampo = Leitor.rAtributo(QStringLiteral("xCampo")).toString();
        o.xTexto = Str(QStringLiteral("xTexto"));
    }
    a.obsFisco->Clear();
    for (int i = 1; Achou(2, QStringLiteral("obsFisco"), i); ++i) {
        TobsFiscoCollectionItem &o = *a.obsFisco->New();
        o.xCampo = Leitor.rAtributo(QStringLiteral("xCampo")).toString();
        o.xTexto = Str(QStringLiteral("xTexto"));
    }
    a.procRef->Clear();
    for (int i = 1; Achou(2, QStringLiteral("procRef"), i); ++i) {
        TprocRefCollectionItem &p = *a.procRef->New();
        p.nProc = Str(QStringLiteral("nProc"));
        p.indProc = Codigo(IndicadorProcessoDoCodigo, Str(QStringLiteral("indProc")));
        p.tpAto = Codigo(TpAtoDoCodigo, Str(QStringLiteral("tpAto")));
    }
}

// Reads the remaining optional groups, each only when it is present at level 1.
void TNFeR::LerDemaisGrupos()
{
    if (Achou(1, QStringLiteral("infIntermed"))) {
        FNFe.infIntermed->CNPJ = Str(QStringLiteral("CNPJ"));
        FNFe.infIntermed->idCadIntTran = Str(QStringLiteral("idCadIntTran"));
    }
    LerInfAdic();
    if (Achou(1, QStringLiteral("exporta"))) {
        TExporta &e = *FNFe.exporta;
        e.UFembarq = Str(QStringLiteral("UFEmbarq"));
        e.xLocEmbarq = Str(QStringLiteral("xLocEmbarq"));
        e.UFSaidaPais = Str(QStringLiteral("UFSaidaPais"));
        e.xLocExporta = Str(QStringLiteral("xLocExporta"));
        e.xLocDespacho = Str(QStringLiteral("xLocDespacho"));
    }
    if (Achou(1, QStringLiteral("compra"))) {
        FNFe.compra->xNEmp = Str(QStringLiteral("xNEmp"));
        FNFe.compra->xPed = Str(QStringLiteral("xPed"));
        FNFe.compra->xCont = Str(QStringLiteral("xCont"));
    }
    if (Achou(1, QStringLiteral("cana"))) {
        TCana &c = *FNFe.cana;
        c.safra = Str(QStringLiteral("safra"));
        c.ref = Str(QStringLiteral("ref"));
        c.qTotMes = Dbl(tcDe10, QStringLiteral("qTotMes"));
        c.qTotAnt = Dbl(tcDe10, QStringLiteral("qTotAnt"));
        c.qTotGer = Dbl(tcDe10, QStringLiteral("qTotGer"));
        static const Moeda<TCana> moedas[] = {
            {u"vFor", tcDe2, &TCana::vFor},
            {u"vTotDed", tcDe2, &TCana::vTotDed},
            {u"vLiqFor", tcDe2, &TCana::vLiqFor},
        };
        LerMoedas(c, moedas);
        c.fordia->Clear();
        for (int i = 1; Achou(2, QStringLiteral("forDia"), i); ++i) {
            TForDiaCollectionItem &f = *c.fordia->New();
            // dia is an attribute of forDia, converted with StrToInt.
            f.dia = StrToInt(Leitor.rAtributo(QStringLiteral("dia")).toString());
            f.qtde = Cur(tcDe10, QStringLiteral("qtde"));
        }
        c.deduc->Clear();
        for (int i = 1; Achou(2, QStringLiteral("deduc"), i); ++i) {
            TDeducCollectionItem &d = *c.deduc->New();
            d.xDed = Str(QStringLiteral("xDed"));
            d.vDed = Cur(tcDe2, QStringLiteral("vDed"));
        }
    }
    if (Achou(1, QStringLiteral("infRespTec"))) {
        TinfRespTec &r = *FNFe.infRespTec;
        r.CNPJ = Str(QStringLiteral("CNPJ"));
        r.xContato = Str(QStringLiteral("xContato"));
        r.email = Str(QStringLiteral("email"));
        r.fone = Str(QStringLiteral("fone"));
        r.idCSRT = Int(QStringLiteral("idCSRT"));
        r.hashCSRT = Str(QStringLiteral("hashCSRT"));
    }
}

void TNFeR::LerAssinatura(const QString &inteiro)
{
    // From the whole text: the first signature of the document.
    Leitor.setGrupo(inteiro);
    TSignature &s = *FNFe.signature;
    // URI is the attribute of the first Reference element in the whole text.
    s.URI = Leitor.rAtributo(QStringLiteral("Reference URI=")).toString();
    s.DigestValue = Str(QStringLiteral("DigestValue"));
    s.SignatureValue = Str(QStringLiteral("SignatureValue"));
    s.X509Certificate = Str(QStringLiteral("X509Certificate"));
}

void TNFeR::LerSuplementoEProtocolo()
{
    if (Achou(1, QStringLiteral("infNFeSupl"))) {
        QString qrCode = Str(QStringLiteral("qrCode"));
        // Only the first CDATA opener and then the first closer are removed. For example,
        // "<![CDATA[abc]]>" loses 9 characters at 0 and becomes "abc]]>", then loses 3 at 3 and
        // becomes "abc".
        const qsizetype ini = qrCode.indexOf(QLatin1String("<![CDATA["));
        if (ini >= 0)
            qrCode.remove(ini, 9);
        const qsizetype fim = qrCode.indexOf(QLatin1String("]]>"));
        if (fim >= 0)
            qrCode.remove(fim, 3);
        FNFe.infNFeSupl->qrCode = qrCode;
        FNFe.infNFeSupl->urlChave = Str(QStringLiteral("urlChave"));
    }
    // The authorization protocol fills procNFe when the text carries a protNFe group; dhRecbto is
    // read as a date-time.
    if (Achou(1, QStringLiteral("protNFe"))) {
        TProcNFe &p = *FNFe.procNFe;
        p.tpAmb = Codigo(TipoAmbienteDoCodigo, Str(QStringLiteral("tpAmb")));
        p.verAplic = Str(QStringLiteral("verAplic"));
        p.chNFe = Str(QStringLiteral("chNFe"));
        p.dhRecbto = Dat(tcDatHor, QStringLiteral("dhRecbto"));
        p.nProt = Str(QStringLiteral("nProt"));
        p.digVal = Str(QStringLiteral("digVal"));
        p.cStat = Int(QStringLiteral("cStat"));
        p.xMotivo = Str(QStringLiteral("xMotivo"));
        p.cMsg = Int(QStringLiteral("cMsg"));
        p.xMsg = Str(QStringLiteral("xMsg"));
    }
}
