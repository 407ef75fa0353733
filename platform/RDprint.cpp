#include "platform/RDprint.h"

#include "platform/CodePage.h"
#include "platform/PdvCharset.h"
#include "platform/RDprintPreview.h"
#include "platform/TrabalhoRawCups.h"

#include <algorithm>

namespace {

constexpr char ESC = 0x1B;

// A character of the normal pitch, 10 per inch.
constexpr int kColuna = kRDUnidadesPorPolegada / 10;

// Control characters would reach the printer as commands (an ESC in a customer's name would change the
// printer's state for the rest of the job): they print as blanks.
QString SemControles(const QString &texto)
{
    QString out = texto;
    for (QChar &c : out)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F || (c.unicode() >= 0x80 && c.unicode() < 0xA0))
            c = QLatin1Char(' ');
    return out;
}

} // namespace

int RDLarguraCaractere(TTipoFonte fonte)
{
    int largura = (fonte & comp17) ? 7 : (fonte & comp12) ? 10 : 12;
    return (fonte & expandido) ? largura * 2 : largura;
}

// ---------------------------------------------------------------- document and placements

bool TRDprint::Abrir()
{
    if (m_aberto || TamanhoQteLinhas < 1 || TamanhoQteColunas < 1)
        return false;
    m_paginas.clear();
    m_paginas.append(TRDPagina());
    m_aberto = true;
    return true;
}

void TRDprint::Novapagina()
{
    if (m_aberto)
        m_paginas.append(TRDPagina());
}

void TRDprint::Abortar() { m_aberto = false; }

void TRDprint::Fechar()
{
    if (!m_aberto)
        return;
    m_aberto = false;
    ImpressaoVisualizada = TRDImpressaoVisualizada::Nenhuma;
    if (OpcoesPreview.Preview)
        RDprintPreview(*this);
    else
        RDprintEnviarComProgresso(*this);
}

void TRDprint::Colocar(int linha, int x, const QString &texto, TTipoFonte fonte)
{
    if (!m_aberto || linha < 1 || linha > TamanhoQteLinhas || texto.isEmpty())
        return;
    const int w = RDLarguraCaractere(fonte);
    const int limite = TamanhoQteColunas * kColuna;
    QString t = SemControles(texto);
    x = std::max(x, 0); // centred text wider than the room before its column starts at the edge
    const int cabem = std::max(0, (limite - x) / w);
    if (t.size() > cabem)
        t.truncate(cabem);
    if (t.isEmpty())
        return;
    m_paginas.last().Trechos.append(TRDTrecho{linha, x, t, fonte});
}

void TRDprint::ImpF(int linha, int coluna, const QString &texto, TTipoFonte fonte)
{
    Colocar(linha, (std::max(coluna, 1) - 1) * kColuna, texto, fonte);
}

void TRDprint::ImpC(int linha, int coluna, const QString &texto, TTipoFonte fonte)
{
    const int largura = int(texto.size()) * RDLarguraCaractere(fonte);
    Colocar(linha, (std::max(coluna, 1) - 1) * kColuna - largura / 2, texto, fonte);
}

void TRDprint::impDir(int linha, int coluna, int largura, const QString &texto, TTipoFonte fonte)
{
    const int sobra = std::max(0, largura - int(texto.size()));
    Colocar(linha, (std::max(coluna, 1) - 1) * kColuna + sobra * RDLarguraCaractere(fonte), texto, fonte);
}

QStringList TRDprint::TextoPagina(int pagina) const
{
    QStringList linhas;
    if (pagina < 1 || pagina > m_paginas.size())
        return linhas;
    for (int i = 0; i < TamanhoQteLinhas; ++i)
        linhas << QString();
    QList<TRDTrecho> trechos = m_paginas.at(pagina - 1).Trechos;
    std::stable_sort(trechos.begin(), trechos.end(),
                     [](const TRDTrecho &a, const TRDTrecho &b) { return a.X < b.X; });
    for (const TRDTrecho &t : trechos) {
        QString &l = linhas[t.Linha - 1];
        int col = t.X / kColuna;
        if (col < l.size()) // narrow pitches take fewer columns than characters: keep every character
            col = int(l.size()) + 1;
        l = l.leftJustified(col, QLatin1Char(' ')) + t.Texto;
    }
    for (QString &l : linhas)
        while (l.endsWith(QLatin1Char(' ')))
            l.chop(1);
    return linhas;
}

// ---------------------------------------------------------------- ESC/P

// The stream: ESC @ (reset) and the custom reset bytes; ESC ( t 3 0 1 3 0 assigns code page 850
// (multilingual Latin 1, which holds every Portuguese letter) to character table 1 and ESC t 1 selects it;
// ESC p 0, ESC P and DC2 (proportional off, 10 cpi, condensed off): ESC @ brings back the pitch chosen on the
// printer's panel, which the positions below must not depend on; ESC 0 (1/8 inch) or ESC 2 (1/6 inch) line
// spacing; ESC C n page length in lines. Each line sends its texts
// in placement order, each as ESC $ (absolute position in 1/60 inch) followed by the font changes it needs -
// ESC P / ESC M (10 / 12 cpi), SI / DC2 (condensed on / off), ESC W 1 / 0 (double width), ESC G / ESC H
// (double strike, the bold that every pitch can print) - and its text; then CR LF. Each page ends with FF
// after its last used line.
QByteArray GerarEscPEpson(const QList<TRDPagina> &paginas, int linhas, TLinhasPorPolegada lpp,
                          const QByteArray &resetPersonalizado)
{
    QByteArray out;
    out += QByteArray("\x1B@", 2);
    out += resetPersonalizado;
    out += QByteArray("\x1B(t\x03\x00\x01\x03\x00", 8);
    out += QByteArray("\x1Bt\x01", 3);
    out += QByteArray("\x1Bp\x00" "\x1BP" "\x12", 6);
    out += QByteArray(lpp == Oito ? "\x1B" "0" : "\x1B" "2", 2);
    out += ESC;
    out += 'C';
    out += char(std::clamp(linhas, 1, 127));

    bool elite = false, condensado = false, expandidoAtivo = false, negritoAtivo = false;
    for (const TRDPagina &pagina : paginas) {
        int ultima = 0;
        for (const TRDTrecho &t : pagina.Trechos)
            ultima = std::max(ultima, t.Linha);
        for (int linha = 1; linha <= ultima; ++linha) {
            for (const TRDTrecho &t : pagina.Trechos) {
                if (t.Linha != linha)
                    continue;
                const int pos = t.X / 2;
                out += ESC;
                out += '$';
                out += char(pos & 0xFF);
                out += char((pos >> 8) & 0xFF);
                const bool querCondensado = t.Fonte & comp17;
                const bool querElite = !querCondensado && (t.Fonte & comp12);
                const bool querExpandido = t.Fonte & expandido;
                const bool querNegrito = t.Fonte & negrito;
                if (querElite != elite) {
                    out += ESC;
                    out += querElite ? 'M' : 'P';
                    elite = querElite;
                }
                if (querCondensado != condensado) {
                    out += char(querCondensado ? 0x0F : 0x12);
                    condensado = querCondensado;
                }
                if (querExpandido != expandidoAtivo) {
                    out += ESC;
                    out += 'W';
                    out += char(querExpandido ? 1 : 0);
                    expandidoAtivo = querExpandido;
                }
                if (querNegrito != negritoAtivo) {
                    out += ESC;
                    out += querNegrito ? 'G' : 'H';
                    negritoAtivo = querNegrito;
                }
                out += RecodificarPaginaCodigo(CodePage::ToCp1252(t.Texto), 1252, 850);
            }
            out += "\r\n";
        }
        out += '\f';
    }
    return out;
}

QByteArray TRDprint::ComandosImpressora() const
{
    return GerarEscPEpson(m_paginas, TamanhoQteLinhas, TamanhoQteLPP, ResetPersonalizado);
}

void EnviarJobRawCups(const QString &fila, const QString &titulo, const QByteArray &dados)
{
    const QByteArray tituloJob = titulo.isEmpty() ? QByteArray("RDprint") : titulo.toUtf8();
    EnviarTrabalhoRawCups(fila, tituloJob, tituloJob, dados, [](const QString &nome, const QString &erro) {
        return QStringLiteral("Falha ao enviar a impressão para %1: %2").arg(nome, erro);
    });
}

void TRDprint::EnviarParaImpressora() const { EnviarJobRawCups(NomeImpressora, Titulo, ComandosImpressora()); }
