// The tag reader against a plain model of its searches, written straight from its rules (every search a
// run over the text), on random texts: the reader indexes texts and resumes list walks, and must find
// exactly what the plain searches find.
#include "nfe/dfeLeitor.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>

namespace {

// Cuts from both ends every character at or below 0x20, so spaces, tabs and line breaks all go,
// and an all-blank text gives an empty string.
QString Apara(const QString &t)
{
    qsizetype i = 0, f = t.size();
    while (i < f && t[i].unicode() <= 0x20)
        ++i;
    while (f > i && t[f - 1].unicode() <= 0x20)
        --f;
    return t.mid(i, f - i);
}

QString ApararDireita(const QString &t)
{
    qsizetype f = t.size();
    while (f > 0 && t[f - 1].unicode() <= 0x20)
        --f;
    return t.left(f);
}

// Delphi-style 1-based copy.
QString Copia(const QString &s, qsizetype i, qsizetype n)
{
    // A start below 1 counts as 1, and a count of zero or less or a start past the end gives
    // empty, so Campo can pass unchecked differences.
    if (i < 1)
        i = 1;
    if (n <= 0 || i > s.size())
        return QString();
    return s.mid(i - 1, n);
}

// Uppercases only ASCII a to z and keeps the length, so a position found in the uppercased copy
// points at the same place in the original; accented letters keep their case.
QString Maiusculas(const QString &t)
{
    QString r = t;
    for (QChar &c : r)
        if (c >= u'a' && c <= u'z')
            c = QChar(char16_t(c.unicode() - 32));
    return r;
}

// niveis[0] is reset to the whole text on every call, niveis[n] holds the last group found at
// level n, and grupo is the text Campo searches.
struct Modelo
{
    QString niveis[11];
    QString grupo;

    QString Extrai(const QString &arquivo, int nivel, const QString &inicio, const QString &fim, int item)
    {
        niveis[0] = arquivo;
        QString texto = niveis[nivel - 1];
        grupo.clear();
        const QString fechaA = "</" + fim + ">";
        const QString fechaB = "</" + fim + ":";
        // Skips item - 1 closings of fim, counting only the ">" form; running out leaves an empty
        // text, so items past the end find nothing.
        for (int i = 1; i < item; ++i) {
            const qsizetype p = texto.indexOf(fechaA);
            texto = p < 0 ? QString() : texto.mid(p + fechaA.size());
        }
        qsizetype p = texto.indexOf(fechaA);
        if (p < 0)
            p = texto.indexOf(fechaB);
        // Cuts the text just after the item's closing tag, where the ":" form has the same length.
        // With no closing at all only the first fechaA.size() characters stay, so only an opening
        // at the very start can still match.
        texto = texto.left(p >= 0 ? p + fechaA.size() : fechaA.size());
        // The opening may end in ">", a space or ":", tried in that order, so a later "<a>" wins
        // over an earlier "<a ".
        qsizetype ini = texto.indexOf("<" + inicio + ">");
        if (ini < 0)
            ini = texto.indexOf("<" + inicio + " ");
        if (ini < 0)
            ini = texto.indexOf("<" + inicio + ":");
        if (ini < 0)
            return QString();
        qsizetype f = texto.indexOf(fechaA, ini);
        if (f < 0)
            f = texto.indexOf(fechaB, ini);
        // With no closing the length is fechaA.size() - 1 - ini: "<ide><cUF>35" was cut to
        // "<ide><", ini is 0, and 5 characters give "<ide>".
        const qsizetype n = f >= 0 ? f + fechaA.size() - ini : fechaA.size() - 1 - ini;
        const QString r = n > 0 ? ApararDireita(texto.mid(ini, n)) : QString();
        niveis[nivel] = r;
        grupo = r;
        return r;
    }

    QString Campo(const QString &tag) const
    {
        // Names match in any case, while the value is cut from the original grupo and keeps its
        // case.
        const QString g = Maiusculas(grupo);
        const QString t = Maiusculas(tag);
        // Positions are 1-based, so 0 means missing. An opening with no closing, or a closing
        // before the opening, gives empty.
        const qsizetype inicio = g.indexOf("<" + t + ">") + 1;
        const qsizetype fim = g.indexOf("</" + t + ">") + 1;
        if (fim < inicio)
            return QString();
        // Without a plain "<T>", the value starts after the last ">" before the closing tag. In
        // "<x k="1">abc</x>", fim is 13 and that ">" is at index 8, so comeco is 10 and
        // Copia(grupo, 10, 3) gives "abc".
        const qsizetype comeco = inicio > 0 ? inicio + t.size() + 2 : grupo.left(fim).lastIndexOf(u'>') + 2;
        return Apara(Copia(grupo, comeco, fim - comeco));
    }
};

// Joins 5 to 64 pieces. The tag names differ in case or are prefixes of one another, and they come
// in plain, closing, attribute and colon forms, mixed with stray blanks, brackets, slashes and
// text.
QString TextoAleatorio(QRandomGenerator &g)
{
    static const char *const nomes[] = {"a", "A", "b", "ab", "det", "vBC", "VBC", "x"};
    static const char *const outros[] = {" ", "z", "\n", "1.5", "q", ">", "<", "/"};
    QString t;
    const int pecas = 5 + int(g.bounded(60));
    for (int i = 0; i < pecas; ++i) {
        const QString nome = QString::fromLatin1(nomes[g.bounded(8)]);
        switch (g.bounded(7)) {
        case 0: t += "<" + nome + ">"; break;
        case 1: t += "</" + nome + ">"; break;
        case 2: t += "<" + nome + " k=\"1\">"; break;
        case 3: t += "<" + nome + ":"; break;
        case 4: t += "</" + nome + ":"; break;
        default: t += QString::fromLatin1(outros[g.bounded(8)]); break;
        }
    }
    return t;
}

TEST(LeitorModelo, BuscasIguaisAsDoModeloSimples)
{
    QRandomGenerator g(4242);
    static const char *const grupos[] = {"a", "A", "b", "ab", "det"};
    static const char *const campos[] = {"a", "b", "vbc", "VBC", "x", "ab"};
    int achados = 0;
    for (int caso = 0; caso < 3000; ++caso) {
        const QString texto = TextoAleatorio(g);
        TLeitor leitor;
        Modelo modelo;
        leitor.setArquivo(texto);
        for (int passo = 0; passo < 12; ++passo) {
            const int nivel = 1 + int(g.bounded(3));
            const QString inicio = QString::fromLatin1(grupos[g.bounded(5)]);
            const QString fim = g.bounded(4) == 0 ? QString::fromLatin1(grupos[g.bounded(5)]) : inicio;
            // Lists walked forwards (as the reader of documents does) and asked out of order.
            const int item = 1 + int(g.bounded(4));
            // The model and the reader get the same requests in the same order on the same text,
            // so the reader's resumed walks and index must match a plain scan.
            const QString esperado = modelo.Extrai(texto, nivel, inicio, fim, item);
            ASSERT_EQ(leitor.rExtrai(nivel, inicio, fim, item), esperado)
                << "caso " << caso << " texto " << texto.toStdString() << " nivel " << nivel << " " << inicio.toStdString()
                << "/" << fim.toStdString() << " item " << item;
            achados += !esperado.isEmpty();
            const QString campo = QString::fromLatin1(campos[g.bounded(6)]);
            ASSERT_EQ(leitor.rCampo(tcEsp, campo).toString(), modelo.Campo(campo))
                << "caso " << caso << " texto " << texto.toStdString() << " grupo " << leitor.Grupo().toStdString()
                << " campo " << campo.toStdString();
        }
    }
    // The random texts hold enough groups for the comparison to mean something.
    EXPECT_GT(achados, 1000);
}

TEST(LeitorModelo, ItensPorTrechoDoDocumento)
{
    // An item text that is a piece of the indexed document reads the same as one that is not.
    const QString doc = QStringLiteral("<r><x>0</x><det n=\"1\"><a>1</a><b>2</b></det><det n=\"2\"><a>3</a></det><x>9</x></r>");
    const qsizetype inicio = doc.indexOf(QStringLiteral("<det n=\"2\""));
    const QString item = doc.mid(inicio, doc.indexOf(QStringLiteral("</det>"), inicio) + 6 - inicio);
    for (bool trecho : {false, true}) {
        TLeitor leitor;
        leitor.setArquivo(doc);
        leitor.rExtrai(1, QStringLiteral("r"));
        leitor.rExtrai(1, QStringLiteral("x"));
        if (trecho)
            leitor.setArquivoTrecho(QStringLiteral("Item ") + item, 5, doc, inicio);
        else
            leitor.setArquivo(QStringLiteral("Item ") + item);
        EXPECT_EQ(leitor.rExtrai(1, QStringLiteral("det")), item) << trecho;
        EXPECT_EQ(leitor.rCampo(tcStr, QStringLiteral("a")).toString(), QStringLiteral("3")) << trecho;
        // Nothing outside the item is found: not the first item's b, not the document's x.
        EXPECT_EQ(leitor.rCampo(tcStr, QStringLiteral("b")).toString(), QString()) << trecho;
        EXPECT_EQ(leitor.rExtrai(1, QStringLiteral("x")), QString()) << trecho;
        EXPECT_EQ(leitor.rExtrai(2, QStringLiteral("b")), QString()) << trecho;
    }
    // A hint that does not hold is ignored.
    TLeitor leitor;
    leitor.setArquivo(doc);
    leitor.rExtrai(1, QStringLiteral("r"));
    leitor.rExtrai(1, QStringLiteral("r"));
    // The text after "Item " does not match doc at inicio, and it is this text that must be read.
    leitor.setArquivoTrecho(QStringLiteral("Item <det><b>7</b></det>"), 5, doc, inicio);
    EXPECT_FALSE(leitor.rExtrai(1, QStringLiteral("det")).isEmpty());
    EXPECT_EQ(leitor.rCampo(tcStr, QStringLiteral("b")).toString(), QStringLiteral("7"));
}

} // namespace
