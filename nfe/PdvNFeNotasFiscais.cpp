#include "nfe/PdvNFeNotasFiscais.h"

#include "nfe/PdvNFe.h"
#include "nfe/PdvNFeDANFeLink.h"
#include "platform/CodePage.h"
#include "platform/PdvException.h"
#include "platform/PdvUtil.h"
#include "platform/PdvXmlUtil.h"

#include <QBuffer>
#include <QFile>
#include <QFileDevice>
#include <QSet>
#include <QStringDecoder>
#include <utility>

namespace {

// The layout's default-namespace declaration, removed before reading.
const QString &DeclaracaoNamespace()
{
    static const QString texto = QStringLiteral(" xmlns=\"") + QLatin1String(PdvXmlUtil::kNameSpaceNFe) + u'"';
    return texto;
}

// The signature's namespace: writers that give it a prefix ("ds:", "ns1:") write its tags with it.
constexpr char kNameSpaceAssinatura[] = "http://www.w3.org/2000/09/xmldsig#";

// UTF-8 bytes with a few stray bytes that are no UTF-8: each sequence that is valid is decoded, and each
// byte that is not is read on its own in the system's code page, so one bad byte does not turn the whole
// text into another code page.
QString Utf8Tolerante(const QByteArray &bytes)
{
    QString out;
    out.reserve(bytes.size());
    const auto *d = reinterpret_cast<const unsigned char *>(bytes.constData());
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    while (i < n) {
        const unsigned char c = d[i];
        if (c < 0x80) {
            out.append(QChar(char16_t(c)));
            ++i;
            continue;
        }
        int extra = 0;
        char32_t codigo = 0, minimo = 0;
        if (c >= 0xC2 && c <= 0xDF) {
            extra = 1, codigo = c & 0x1F, minimo = 0x80;
        } else if (c >= 0xE0 && c <= 0xEF) {
            extra = 2, codigo = c & 0x0F, minimo = 0x800;
        } else if (c >= 0xF0 && c <= 0xF4) {
            extra = 3, codigo = c & 0x07, minimo = 0x10000;
        }
        bool valido = extra > 0;
        for (int k = 1; valido && k <= extra; ++k) {
            if (i + k >= n || (d[i + k] & 0xC0) != 0x80)
                valido = false;
            else
                codigo = (codigo << 6) | (d[i + k] & 0x3F);
        }
        if (valido && (codigo < minimo || codigo > 0x10FFFF || (codigo >= 0xD800 && codigo <= 0xDFFF)))
            valido = false;
        if (!valido) {
            out.append(CodePage::FromCp1252(QByteArray(1, char(c))));
            ++i;
            continue;
        }
        if (codigo > 0xFFFF) {
            out.append(QChar(QChar::highSurrogate(codigo)));
            out.append(QChar(QChar::lowSurrogate(codigo)));
        } else {
            out.append(QChar(char16_t(codigo)));
        }
        i += extra + 1;
    }
    return out;
}

// The text without the XML declaration that starts it (after a byte-order mark and blanks). Only there: a
// "<?" further on may be the text of a CDATA section.
QString SemDeclaracaoInicial(QString texto)
{
    qsizetype i = 0;
    while (i < texto.size() && (texto[i] == QChar(0xFEFF) || texto[i].unicode() <= 0x20))
        ++i;
    if (QStringView(texto).mid(i).startsWith(QLatin1String("<?xml"))) {
        const qsizetype fim = texto.indexOf(QLatin1String("?>"), i + 5);
        if (fim >= 0)
            texto.remove(i, fim + 2 - i);
    }
    return texto;
}

// Whether bytes without a UTF-8 declaration in their first 50 characters are UTF-8 all the same: the
// layout requires UTF-8, so a declaration further on (after blank lines) that names no encoding, or none at
// all, leaves UTF-8 when the bytes are valid UTF-8; one that names UTF-8 declares it as one at the start
// does (a stray invalid byte then keeps the rest UTF-8); a declared other encoding is read in the system's
// code page.
bool Utf8SemDeclaracaoNoInicio(const QByteArray &bytes)
{
    qsizetype i = bytes.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    while (i < bytes.size() && static_cast<unsigned char>(bytes[i]) <= 0x20)
        ++i;
    if (QByteArrayView(bytes).sliced(i).startsWith("<?xml")) {
        const qsizetype fim = bytes.indexOf("?>", i);
        const QByteArray declaracao = bytes.mid(i, fim < 0 ? 0 : fim - i).toLower();
        const qsizetype enc = declaracao.indexOf("encoding");
        if (enc >= 0) {
            qsizetype v = enc + 8;
            while (v < declaracao.size() && (declaracao[v] == '=' || declaracao[v] == '"' || declaracao[v] == '\''
                                             || static_cast<unsigned char>(declaracao[v]) <= 0x20))
                ++v;
            return QByteArrayView(declaracao).sliced(v).startsWith("utf-8") || QByteArrayView(declaracao).sliced(v).startsWith("utf8");
        }
    }
    return CodePage::IsValidUtf8(bytes);
}

// The text of an invoice's bytes. A UTF-16 text has its byte-order mark; a UTF-8 text declares it in its
// first 50 characters, or is valid UTF-8 without declaring another encoding; anything else is read in the
// system's code page. A UTF-8 or UTF-16 text loses its declaration.
QString TextoDosBytes(const QByteArray &bytes)
{
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        QStringDecoder utf16(bytes.startsWith("\xFF\xFE") ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE,
                             QStringDecoder::Flag::Stateless);
        QString texto = utf16.decode(QByteArrayView(bytes).sliced(2));
        return SemDeclaracaoInicial(std::move(texto));
    }
    const bool declarado = PdvXmlUtil::XmlDeclaraUtf8(CodePage::FromCp1252(bytes.left(50)));
    if (!declarado && !Utf8SemDeclaracaoNoInicio(bytes))
        return CodePage::FromCp1252(bytes);
    return SemDeclaracaoInicial(CodePage::IsValidUtf8(bytes) ? QString::fromUtf8(bytes) : Utf8Tolerante(bytes));
}

// A text given as such: when it can be the bytes of a document held one per character (as a fetched
// answer is), it is read as those bytes; a text with characters that no byte stands for is taken as it
// stands, without a UTF-8 declaration.
QString TextoDeEntrada(const QString &texto)
{
    bool umPorByte = true;
    for (const QChar c : texto)
        // Below U+0080 and from U+00A0 to U+00FF every character is a byte of the code page.
        if (c.unicode() >= 0x80 && (c.unicode() < 0xA0 || c.unicode() > 0xFF)) {
            const QByteArray b = CodePage::ToCp1252(QString(c));
            if (CodePage::FromCp1252(b) != QString(c)) {
                umPorByte = false;
                break;
            }
        }
    if (umPorByte)
        return TextoDosBytes(CodePage::ToCp1252(texto));
    return PdvXmlUtil::XmlDeclaraUtf8(texto) ? SemDeclaracaoInicial(texto) : texto;
}

// The prefixes that name the NF-e and the signature namespaces in the text ("nfe" of
// xmlns:nfe="http://www.portalfiscal.inf.br/nfe").
QSet<QString> PrefixosConhecidos(const QString &texto)
{
    QSet<QString> prefixos;
    // By its ":", a character that an invoice holds in a few places only (addresses, times).
    const QStringView t(texto);
    for (qsizetype p = t.indexOf(u':'); p >= 0; p = t.indexOf(u':', p + 1)) {
        if (p < 5 || t.mid(p - 5, 5) != QLatin1String("xmlns"))
            continue;
        const qsizetype ini = p + 1;
        qsizetype i = ini;
        while (i < texto.size() && texto[i] != u'=' && texto[i].unicode() > 0x20 && texto[i] != u'>')
            ++i;
        const QString prefixo = texto.mid(ini, i - ini);
        while (i < texto.size() && (texto[i] == u'=' || texto[i].unicode() <= 0x20))
            ++i;
        if (prefixo.isEmpty() || i >= texto.size() || (texto[i] != u'"' && texto[i] != u'\''))
            continue;
        const qsizetype fim = texto.indexOf(texto[i], i + 1);
        if (fim < 0)
            break;
        const QStringView uri = QStringView(texto).mid(i + 1, fim - i - 1);
        if ((uri == QLatin1String(PdvXmlUtil::kNameSpaceNFe) || uri == QLatin1String(kNameSpaceAssinatura))
)
            prefixos.insert(prefixo);
    }
    return prefixos;
}

// Where the document type declaration at `p` ends (the index after its ">"); -1 when it does not end. Its
// internal subset ("[...]") may hold quoted texts and comments with ">" or "]" inside.
qsizetype FimTipoDocumento(QStringView t, qsizetype p)
{
    QChar aspas;
    bool subconjunto = false;
    for (qsizetype i = p + 9; i < t.size(); ++i) {
        const QChar c = t[i];
        if (!aspas.isNull()) {
            if (c == aspas)
                aspas = QChar();
        } else if (c == u'"' || c == u'\'') {
            aspas = c;
        } else if (subconjunto && t.mid(i).startsWith(QLatin1String("<!--"))) {
            const qsizetype fim = t.indexOf(QLatin1String("-->"), i + 4);
            if (fim < 0)
                return -1;
            i = fim + 2;
        } else if (c == u'[') {
            subconjunto = true;
        } else if (c == u']') {
            subconjunto = false;
        } else if (c == u'>' && !subconjunto) {
            return i + 1;
        }
    }
    return -1;
}

// Where the CDATA section at `p` ends (its "]]>") when its text holds a "<"; -1 when it never ends (nor
// does any after it: the rest of the text need not be searched again); 0 otherwise.
qsizetype CDataComMarcacao(QStringView t, qsizetype p)
{
    if (!t.mid(p).startsWith(QLatin1String("<![CDATA[")))
        return 0;
    const qsizetype fim = t.indexOf(QLatin1String("]]>"), p + 9);
    if (fim < 0)
        return -1;
    const qsizetype menor = t.indexOf(u'<', p + 9);
    return menor >= 0 && menor < fim ? fim : 0;
}

// The document's markup as the tag reader can search it: comments, processing instructions (other than
// the declaration) and a document type declaration are dropped, so a commented-out tag is never read, and the prefixes of the NF-e and
// signature namespaces are taken off the tag names. A CDATA section whose text holds markup is written as
// escaped text; any other is left as it stands. A text without any of these is returned as it is.
bool EhBrancoXml(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
}

// The length of the prefix of `prefixos` and its ":" that start a tag's name (`nome`, the text from the
// name on); 0 when the name has none of them.
qsizetype TamanhoPrefixo(QStringView nome, const QSet<QString> &prefixos)
{
    if (prefixos.isEmpty())
        return 0;
    qsizetype i = 0;
    while (i < nome.size() && nome[i] != u':' && !EhBrancoXml(nome[i]) && nome[i] != u'>' && nome[i] != u'/'
           && nome[i] != u'<')
        ++i;
    return i > 0 && i < nome.size() && nome[i] == u':' && prefixos.contains(nome.left(i).toString()) ? i + 1 : 0;
}

// An element tag as the tag search can find it. XML allows blanks and line breaks between a tag's name, its
// attributes and its ">" ("<det\r\n nItem = '1' >", "</xNome >"); the search looks for "<det nItem=" and
// "</xNome>", so the tag is written with one blank before each attribute and none elsewhere, each value in
// its own quotes, and a prefix of `prefixos` taken off its name. The tag at `p` (its "<") is appended to
// `out` when `out` is given; the result is the index after its ">" (-1, nothing appended, when it is no
// tag that can be read so) and whether the tag is written otherwise than it stands.
std::pair<qsizetype, bool> TagSimples(QStringView t, qsizetype p, const QSet<QString> &prefixos, QString *out)
{
    const qsizetype tamanhoAntes = out ? out->size() : 0;
    const auto falha = [&] {
        if (out)
            out->truncate(tamanhoAntes);
        return std::pair<qsizetype, bool>(-1, false);
    };
    const auto escrever = [&](QStringView s) {
        if (out)
            out->append(s);
    };
    const auto fimNome = [&](qsizetype i) {
        while (i < t.size() && !EhBrancoXml(t[i]) && t[i] != u'>' && t[i] != u'/' && t[i] != u'=' && t[i] != u'<'
               && t[i] != u'"' && t[i] != u'\'')
            ++i;
        return i;
    };
    const bool fim = t.mid(p).startsWith(QLatin1String("</"));
    qsizetype i = p + (fim ? 2 : 1);
    if (i >= t.size() || !(t[i].isLetter() || t[i] == u'_'))
        return falha();
    const qsizetype nome = i + TamanhoPrefixo(t.mid(i), prefixos);
    bool muda = nome > i;
    i = fimNome(nome);
    if (i == nome)
        return falha();
    escrever(fim ? u"</" : u"<");
    escrever(t.mid(nome, i - nome));
    for (;;) {
        const qsizetype brancos = i;
        while (i < t.size() && EhBrancoXml(t[i]))
            ++i;
        if (i >= t.size())
            return falha();
        if (t[i] == u'>' || (!fim && t[i] == u'/' && i + 1 < t.size() && t[i + 1] == u'>')) {
            muda = muda || i > brancos;
            escrever(t[i] == u'>' ? u">" : u"/>");
            return {i + (t[i] == u'>' ? 1 : 2), muda};
        }
        // An attribute: after a blank, in a start tag only.
        if (fim || i == brancos)
            return falha();
        muda = muda || i - brancos > 1 || t[brancos] != u' ';
        const qsizetype atributo = i;
        i = fimNome(i);
        if (i == atributo)
            return falha();
        const qsizetype fimAtributo = i;
        while (i < t.size() && EhBrancoXml(t[i]))
            ++i;
        if (i >= t.size() || t[i] != u'=')
            return falha();
        muda = muda || i > fimAtributo;
        const qsizetype igual = ++i;
        while (i < t.size() && EhBrancoXml(t[i]))
            ++i;
        if (i >= t.size() || (t[i] != u'"' && t[i] != u'\''))
            return falha();
        muda = muda || i > igual;
        const qsizetype fecha = t.indexOf(t[i], i + 1);
        if (fecha < 0 || t.mid(i, fecha - i).contains(u'<'))
            return falha();
        escrever(u" ");
        escrever(t.mid(atributo, fimAtributo - atributo));
        escrever(u"=");
        escrever(t.mid(i, fecha + 1 - i));
        i = fecha + 1;
    }
}

QString MarcacaoSimples(const QString &texto)
{
    static const QString kComentario = QStringLiteral("<!--");
    static const QString kTipoDocumento = QStringLiteral("<!DOCTYPE");
    const QSet<QString> prefixos = PrefixosConhecidos(texto);
    if (prefixos.isEmpty()) {
        // Most documents hold nothing to change. "?" and "!" are rare in an invoice, so they are looked
        // for, rather than at every "<".
        const QStringView t(texto);
        bool mudar = false;
        for (qsizetype p = t.indexOf(u'?', 1); p >= 0 && !mudar; p = t.indexOf(u'?', p + 1))
            mudar = t[p - 1] == u'<';
        for (qsizetype p = t.indexOf(u'!', 1); p >= 0 && !mudar; p = t.indexOf(u'!', p + 1))
            mudar = t.mid(p - 1).startsWith(kComentario) || t.mid(p - 1).startsWith(kTipoDocumento)
                    || CDataComMarcacao(t, p - 1) != 0;
        for (qsizetype p = t.indexOf(u'<'); p >= 0 && !mudar; p = t.indexOf(u'<', p + 1))
            mudar = TagSimples(t, p, prefixos, nullptr).second;
        if (!mudar)
            return texto;
    }

    QString out;
    out.reserve(texto.size());
    const QStringView t(texto);
    qsizetype de = 0;
    for (qsizetype p = t.indexOf(u'<'); p >= 0; p = t.indexOf(u'<', de)) {
        out.append(t.mid(de, p - de));
        const QStringView resto = t.mid(p);
        qsizetype salto = -1;   // characters dropped
        qsizetype copiar = -1;  // characters kept as they are
        if (resto.startsWith(kComentario)) {
            const qsizetype fim = t.indexOf(QLatin1String("-->"), p + 4);
            if (fim >= 0)
                salto = fim + 3 - p;
            else
                copiar = resto.size();
        } else if (resto.startsWith(kTipoDocumento)) {
            // Its entities are not expanded: a reference to one stays as written.
            const qsizetype fim = FimTipoDocumento(t, p);
            if (fim >= 0)
                salto = fim - p;
            else
                copiar = resto.size();
        } else if (const qsizetype fimCData = CDataComMarcacao(t, p); fimCData > 0) {
            // Markup inside a CDATA section becomes escaped text, which the value's decoding gives back
            // as it stands: the tag search must not take it for a tag.
            for (const QChar c : t.mid(p + 9, fimCData - p - 9)) {
                if (c == u'&')
                    out.append(QLatin1String("&amp;"));
                else if (c == u'<')
                    out.append(QLatin1String("&lt;"));
                else if (c == u'>')
                    out.append(QLatin1String("&gt;"));
                else
                    out.append(c);
            }
            salto = fimCData + 3 - p;
        } else if (resto.startsWith(QLatin1String("<![CDATA["))) {
            const qsizetype fim = t.indexOf(QLatin1String("]]>"), p + 9);
            copiar = fim >= 0 ? fim + 3 - p : resto.size();
        } else if (resto.startsWith(QLatin1String("<?"))) {
            const qsizetype fim = t.indexOf(QLatin1String("?>"), p + 2);
            const bool declaracao = resto.mid(2).startsWith(QLatin1String("xml"))
                                    && (resto.size() <= 5 || resto[5].unicode() <= 0x20 || resto[5] == u'?');
            if (fim < 0)
                copiar = resto.size();
            else if (declaracao)
                copiar = fim + 2 - p;
            else
                salto = fim + 2 - p;
        } else if (const qsizetype fimTag = TagSimples(t, p, prefixos, &out).first; fimTag >= 0) {
            de = fimTag;
            continue;
        } else {
            const qsizetype nome = resto.startsWith(QLatin1String("</")) ? 2 : 1;
            out.append(resto.left(nome));
            de = p + nome + TamanhoPrefixo(resto.mid(nome), prefixos);
            continue;
        }
        if (copiar >= 0)
            out.append(resto.left(copiar));
        de = p + (copiar >= 0 ? copiar : salto);
    }
    out.append(t.mid(de));
    return out;
}

void RecusarGeracao(bool AGerarNFe)
{
    if (AGerarNFe)
        throw EPdvNFeException(QStringLiteral("Gerar o XML novamente não é suportado: AGerarNFe deve ser False"));
}

} // namespace

// ---------------------------------------------------------------------------------------------------------
// NotaFiscal

NotaFiscal::NotaFiscal(TNotasFiscais &colecao)
    : FColecao(colecao), FConfiguracoes(colecao.PdvNFe().Configuracoes()), FNFe(std::make_unique<TNFe>()),
      FNFeR(std::make_unique<TNFeR>(*FNFe))
{
    const TGeralConfNFe &geral = FConfiguracoes.Geral;
    TNFe &nfe = *FNFe;
    nfe.Ide->modelo = geral.ModeloDF == moNFCe ? 65 : 55;
    nfe.infNFe->setVersao(NumeroVersaoDF(geral.VersaoDF));
    nfe.Ide->tpNF = tnSaida;
    nfe.Ide->indPag = ipVista;
    nfe.Ide->verProc = QStringLiteral("PdvNFe");
    nfe.Ide->tpAmb = FConfiguracoes.WebServices.Ambiente;
    nfe.Ide->tpEmis = geral.FormaEmissao;
    if (TPdvNFeDANFeLink *danfe = colecao.PdvNFe().DANFE())
        nfe.Ide->tpImp = danfe->TipoDANFE();
    nfe.Emit->EnderEmit->xPais = QStringLiteral("BRASIL");
    nfe.Emit->EnderEmit->cPais = 1058;
    nfe.Emit->EnderEmit->nro = QStringLiteral("SEM NUMERO");
    nfe.Dest->EnderDest->xPais = QStringLiteral("BRASIL");
    nfe.Dest->EnderDest->cPais = 1058;
}

const QString &NotaFiscal::XMLOriginal() const
{
    if (!FOriginalFeito) {
        FXMLOriginal = PdvXmlUtil::GarantirXmlUtf8(FXMLLido);
        FOriginalFeito = true;
    }
    return FXMLOriginal;
}

int NotaFiscal::cStat() const
{
    return FNFe->procNFe->cStat;
}

QString NotaFiscal::Msg() const
{
    return FNFe->procNFe->xMotivo;
}

QString NotaFiscal::NumID() const
{
    return ManterDigitos(FNFe->infNFe->ID);
}

bool NotaFiscal::Confirmada() const
{
    return TPdvNFe::CstatConfirmada(cStat());
}

bool NotaFiscal::Processada() const
{
    return TPdvNFe::CstatProcessado(cStat());
}

bool NotaFiscal::Cancelada() const
{
    return TPdvNFe::CstatCancelada(cStat());
}

bool NotaFiscal::LerXML(const QString &AXML)
{
    return LerXML(AXML, false);
}

bool NotaFiscal::LerXML(const QString &AXML, bool preparado)
{
    // The UTF-8 form holds "<signature" exactly when the text does (the declaration put in front holds
    // none, and the letters compared are ASCII, which the UTF-8 form keeps as they are).
    FXMLLido = AXML;
    FOriginalFeito = false;
    FAssinado = PdvXmlUtil::ContemAssinatura(AXML);

    // Entities are not decoded here: each value is decoded when it is read, after its tags are found, so
    // an escaped "</xProd>" inside a description stays text.
    QString texto = preparado ? AXML : MarcacaoSimples(TextoDeEntrada(AXML));
    texto = PdvXmlUtil::SubstituirTodos(texto, DeclaracaoNamespace(), QStringView());

    FNFeR->Leitor.setArquivo(texto);
    FNFeR->LerXml();
    return true;
}

void NotaFiscal::ChecarDANFE() const
{
    if (FColecao.PdvNFe().DANFE() == nullptr)
        throw EPdvNFeException(QStringLiteral("Componente DA")
                               + (FConfiguracoes.Geral.ModeloDF == moNFCe ? QStringLiteral("NFCe") : QStringLiteral("NFe"))
                               + QStringLiteral(" não associado."));
}

void NotaFiscal::Imprimir()
{
    ChecarDANFE();
    FColecao.PdvNFe().DANFE()->ImprimirDANFE(FNFe.get());
}

void NotaFiscal::ImprimirPDF()
{
    ChecarDANFE();
    FColecao.PdvNFe().DANFE()->ImprimirDANFEPDF(FNFe.get());
}

bool NotaFiscal::ImprimirPDF(QIODevice &AStream)
{
    ChecarDANFE();
    if (auto *buffer = qobject_cast<QBuffer *>(&AStream)) {
        buffer->buffer().clear();
        buffer->seek(0);
    } else if (auto *arquivo = qobject_cast<QFileDevice *>(&AStream)) {
        arquivo->resize(0);
        arquivo->seek(0);
    }
    FColecao.PdvNFe().DANFE()->ImprimirDANFEPDF(AStream, FNFe.get());
    return true;
}

// ---------------------------------------------------------------------------------------------------------
// TNotasFiscais

TNotasFiscais::TNotasFiscais(TPdvNFe &AOwner) : FPdvNFe(AOwner) {}

TConfiguracoesNFe &TNotasFiscais::Configuracoes() const
{
    return FPdvNFe.Configuracoes();
}

NotaFiscal *TNotasFiscais::Add()
{
    FItens.push_back(std::make_unique<NotaFiscal>(*this));
    return FItens.back().get();
}

NotaFiscal *TNotasFiscais::Insert(int Index)
{
    if (Index < 0 || Index > Count())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(Index));
    auto it = FItens.insert(FItens.begin() + Index, std::make_unique<NotaFiscal>(*this));
    return it->get();
}

NotaFiscal *TNotasFiscais::Items(int Index) const
{
    if (Index < 0 || Index >= Count())
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(Index));
    return FItens[size_t(Index)].get();
}

bool TNotasFiscais::LoadFromString(const QString &AXMLString, bool AGerarNFe)
{
    RecusarGeracao(AGerarNFe);
    Dividir(TextoDeEntrada(AXMLString));
    return Count() > 0;
}

void TNotasFiscais::Dividir(const QString &textoLido)
{
    // Comments and prefixes are dealt with before splitting: a commented-out or prefixed end tag must not
    // decide where a document ends.
    const QString texto = MarcacaoSimples(textoLido);
    static const QString kNFe = QStringLiteral("</NFe>");
    static const QString kNfeProc = QStringLiteral("</nfeProc>");
    static const QString kProcNFe = QStringLiteral("</procNFe>");

    // The working text is texto from `inicio` on. The next occurrence of each end tag is remembered, so
    // that each search runs over the text once however many documents it holds.
    qsizetype inicio = 0;
    struct Proxima
    {
        const QString &tag;
        qsizetype pos = -2; // -2: not searched yet
    } nfe{kNFe}, nfeProc{kNfeProc}, procNFe{kProcNFe};
    auto buscar = [&](Proxima &p) {
        if (p.pos == -2 || (p.pos >= 0 && p.pos < inicio))
            p.pos = texto.indexOf(p.tag, inicio);
        return p.pos;
    };

    while (buscar(nfe) >= 0) {
        qsizetype fim = buscar(nfeProc);
        const QString *tag = &kNfeProc;
        if (fim < 0) {
            fim = buscar(procNFe);
            tag = &kProcNFe;
        }
        if (fim < 0) {
            fim = buscar(nfe);
            tag = &kNFe;
        }
        fim += tag->size();
        const QString documento = texto.mid(inicio, fim - inicio);
        inicio = fim;
        while (inicio < texto.size() && texto[inicio].unicode() <= 0x20)
            ++inicio;
        Add()->LerXML(documento, true);
    }
}

bool TNotasFiscais::LoadFromStream(QIODevice &AStream, bool AGerarNFe)
{
    RecusarGeracao(AGerarNFe);
    QByteArray bytes;
    if (AStream.isSequential()) {
        bytes = AStream.readAll();
    } else {
        AStream.seek(0);
        bytes = LerBytesDoStream(AStream, AStream.size());
    }
    Dividir(TextoDosBytes(bytes));
    return Count() > 0;
}

bool TNotasFiscais::LoadFromFile(const QString &CaminhoArquivo, bool AGerarNFe)
{
    RecusarGeracao(AGerarNFe);
    QFile arquivo(CaminhoArquivo);
    if (!arquivo.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("Cannot open file \"%1\". %2").arg(CaminhoArquivo, arquivo.errorString()));
    const QByteArray bytes = arquivo.readAll();
    const int antes = Count();
    Dividir(TextoDosBytes(bytes));
    const bool resultado = Count() > 0;
    if (resultado)
        for (int i = antes; i < Count(); ++i)
            Items(i)->NomeArq = CaminhoArquivo;
    return resultado;
}

void TNotasFiscais::ChecarDANFEAssociado() const
{
    if (FPdvNFe.DANFE() == nullptr)
        throw EPdvNFeException(QStringLiteral("Componente DANFE não associado."));
}

void TNotasFiscais::Imprimir()
{
    ChecarDANFEAssociado();
    FPdvNFe.DANFE()->ImprimirDANFE(nullptr);
}

void TNotasFiscais::ImprimirCancelado()
{
    ChecarDANFEAssociado();
    FPdvNFe.DANFE()->ImprimirDANFECancelado(nullptr);
}

void TNotasFiscais::ImprimirResumido()
{
    ChecarDANFEAssociado();
    FPdvNFe.DANFE()->ImprimirDANFEResumido(nullptr);
}

void TNotasFiscais::ImprimirPDF()
{
    ChecarDANFEAssociado();
    FPdvNFe.DANFE()->ImprimirDANFEPDF(nullptr);
}

void TNotasFiscais::ImprimirPDF(QIODevice &AStream)
{
    ChecarDANFEAssociado();
    FPdvNFe.DANFE()->ImprimirDANFEPDF(AStream, nullptr);
}

void TNotasFiscais::ImprimirResumidoPDF()
{
    ChecarDANFEAssociado();
    FPdvNFe.DANFE()->ImprimirDANFEResumidoPDF(nullptr);
}

void TNotasFiscais::ImprimirResumidoPDF(QIODevice &AStream)
{
    ChecarDANFEAssociado();
    FPdvNFe.DANFE()->ImprimirDANFEResumidoPDF(AStream, nullptr);
}
