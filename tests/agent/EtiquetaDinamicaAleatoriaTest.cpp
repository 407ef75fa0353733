// Seeded random layouts for the dynamic label job with a file port: whatever the data, the job ends
// with a printed stream or an exception, never a crash, a hang or a write outside the port. Under the
// sanitizer build this is the memory-safety check of the whole label path.
#include "EtiquetasFixture.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>

namespace {

const char *const kChaves[] = {"Modelo", "QtdColunas", "Linha", "Orientacao", "Fonte", "MultiplicadorH",
                               "MultiplicadorV", "Vertical", "Horizontal", "ConteudoAntes", "Conteudo",
                               "ConteudoDepois", "TipoBarras", "LarguraBarraLarga", "LarguraBarraFina",
                               "AlturaCodigoBarras", "TamanhoQRCode", "Tipo"};

QJsonValue ValorAleatorio(QRandomGenerator &r, const char *chave)
{
    static const char *const modelos[] = {"PPLA", "PPLB", "ZPLII", "EPL2", "X", ""};
    static const char *const tipos[] = {"Texto", "Barras", "QRCode", "?", ""};
    static const char *const barras[] = {"EAN13", "EAN8", "STANDARD", "INTERLEAVED", "CODE128", "CODE39",
                                         "CODE93", "UPCA", "CODABAR", "MSI", "CODE11", "F", ""};
    static const char *const orientacoes[] = {"NORMAL", "270", "180", "90", "Normal", ""};
    const QByteArray k(chave);
    // Mostly values of the right kind, so that the walk goes deep; now and then anything at all (rarer for
    // the two keys every element needs as integers).
    const bool estranho = r.bounded(k == "QtdColunas" || k == "Linha" ? 60 : 8) == 0;
    switch (estranho ? r.bounded(6) : 6) {
    case 0: return QJsonValue(qint64(r.generate64()) >> r.bounded(64)); // any size, any sign
    case 1: return QString::number(qint64(r.bounded(-100, 40000)));
    case 2: {
        QString s;
        const int n = int(r.bounded(300));
        for (int i = 0; i < n; ++i)
            s += QChar(char16_t(r.bounded(1, 0x2FF)));
        return s;
    }
    case 3: return QStringLiteral("[%1]").arg(QString::fromLatin1(chave));
    case 4: return QJsonValue::Null;
    case 5: return QJsonArray{1, QStringLiteral("x")};
    default: break;
    }
    if (k == "Modelo")
        return QString::fromLatin1(modelos[r.bounded(int(std::size(modelos)))]);
    if (k == "Tipo")
        return QString::fromLatin1(tipos[r.bounded(int(std::size(tipos)))]);
    if (k == "TipoBarras")
        return QString::fromLatin1(barras[r.bounded(int(std::size(barras)))]);
    if (k == "Orientacao")
        return QString::fromLatin1(orientacoes[r.bounded(int(std::size(orientacoes)))]);
    if (k.startsWith("Conteudo"))
        return QStringLiteral("Ação \"x\" \\ ^~ %1").arg(r.bounded(1000));
    if (k == "Linha")
        return QString::number(r.bounded(1, 6));
    if (k == "QtdColunas")
        return QString::number(r.bounded(0, 4));
    if (k == "Fonte")
        return QString::number(r.bounded(0, 6));
    if (k.startsWith("Multiplicador") || k.startsWith("Largura") || k == "TamanhoQRCode")
        return QString::number(r.bounded(1, 5));
    return QString::number(r.bounded(0, 1200));
}

QString LayoutAleatorio(QRandomGenerator &r)
{
    if (r.bounded(12) == 0) { // not even JSON of the right shape
        QByteArray b;
        const int n = int(r.bounded(200));
        for (int i = 0; i < n; ++i)
            b.append(char(r.bounded(256)));
        return QString::fromLatin1(b);
    }
    QJsonArray a;
    const int elementos = int(r.bounded(0, 25));
    for (int i = 0; i < elementos; ++i) {
        QJsonObject o;
        for (const char *k : kChaves)
            if (r.bounded(200) != 0) // now and then a key is missing
                o.insert(QString::fromLatin1(k), ValorAleatorio(r, k));
        if (r.bounded(8) == 0)
            o.insert(QStringLiteral("Extra"), QJsonObject{{QStringLiteral("a"), 1}});
        a.append(o);
    }
    return QString::fromUtf8(QJsonDocument(a).toJson(QJsonDocument::Compact));
}

using EtiquetaDinamicaAleatoria = EtiquetasFixture;

TEST_F(EtiquetaDinamicaAleatoria, RandomLayoutsNeverCrash)
{
    QRandomGenerator r(20261212);
    int impressos = 0, erros = 0;
    for (int i = 0; i < 400; ++i) {
        const QString dados = LayoutAleatorio(r);
        try {
            w->EtiquetaDinamica(dados);
            if (!Enviado().isEmpty())
                ++impressos;
        } catch (const Exception &) {
            ++erros;
            Enviado();
        }
    }
    // Both outcomes occur, so the walk reaches the writers and their range checks.
    EXPECT_GT(impressos, 20);
    EXPECT_GT(erros, 20);
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("etiqueta.prn")});
}

} // namespace
