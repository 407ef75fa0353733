/*
 * Checks TRDprint, which keeps text placed by line and column as runs (Trechos) on each page and
 * turns them into an ESC/P byte stream, a raw CUPS job or a PDF. The placement tests read the runs
 * straight from Paginas(). The stream tests compare ComandosImpressora() byte for byte, or feed it
 * to ImpressoPor, a small printer interpreter that reports where each run lands under several
 * panel settings. Every test opens the document with Abrir() before placing text, and
 * VariavelAmbiente points the default destination at a chosen queue only for the scope of a test.
 */
#include "platform/PdvException.h"
#include "platform/RDprint.h"
#include "platform/RDprintPreview.h"
#include "support/OuvinteTcp.h"
#include "support/PdfText.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Builds the array from an explicit length so that zero bytes inside the text, such as the ESC $
// and ESC ( t parameters, stay in the expected stream; BYTES passes the literal's size without its
// terminating zero.
QByteArray B(const char *s, size_t n) { return QByteArray(s, qsizetype(n)); }
#define BYTES(s) B(s, sizeof(s) - 1)

// Sets an environment variable for the scope (the default CUPS destination follows LPDEST in this process
// only, so the tests never touch the user's saved default that other programs share).
class VariavelAmbiente
{
public:
    // Records whether the variable existed before changing it, because a variable that was unset
    // and one that was set to empty are restored differently. Only the name pointer is kept, so
    // the name must outlive the object; the tests pass string literals.
    VariavelAmbiente(const char *nome, const QByteArray &valor) : m_nome(nome), m_tinha(qEnvironmentVariableIsSet(nome))
    {
        m_antes = qgetenv(nome);
        qputenv(nome, valor);
    }
    ~VariavelAmbiente()
    {
        // Puts the earlier value back, or removes the variable when it had not been set, so later
        // tests do not see the value set here.
        if (m_tinha)
            qputenv(m_nome, m_antes);
        else
            qunsetenv(m_nome);
    }

private:
    const char *m_nome;
    bool m_tinha;
    QByteArray m_antes;
};

} // namespace

TEST(RDprint, PlacementsStartWhereTheirAlignmentAndPitchPutThem)
{
    struct Caso
    {
        const char *nome;
        std::function<void(TRDprint &)> colocar;
        // At 10 cpi a column is 12 units wide, so column 51 starts at 50 × 12 = 600.
        int x; // 1/120 inch
        QString texto;
    };
    // ImpC centres on the column: four normal characters are 48 units wide, so they start 24 units
    // before column 40's 468, and expanded doubles that to 48. impDir ends the text at the given
    // column: "Pagina: 1" has 9 characters and starts at (80 − 9) × 12; a bold 17 cpi character is
    // 7 units, giving (136 − 10) × 7. At 12 cpi a character is 10 units, so 80 columns of 12 hold
    // 96 of them.
    const Caso casos[] = {
        {"ImpF at column 51", [](TRDprint &r) { r.ImpF(1, 51, QStringLiteral("ab")); }, 600, QStringLiteral("ab")},
        {"ImpF in 17 cpi starts on the normal grid", [](TRDprint &r) { r.ImpF(1, 55, QStringLiteral("x"), comp17); }, 648,
         QStringLiteral("x")},
        {"ImpC normal", [](TRDprint &r) { r.ImpC(1, 40, QStringLiteral("abcd")); }, 468 - 24, QStringLiteral("abcd")},
        {"ImpC expanded counts double widths", [](TRDprint &r) { r.ImpC(1, 40, QStringLiteral("abcd"), expandido); },
         468 - 48, QStringLiteral("abcd")},
        {"ImpC wider than the room before the column starts at the edge",
         [](TRDprint &r) { r.ImpC(1, 2, QStringLiteral("abcdef")); }, 0, QStringLiteral("abcdef")},
        {"impDir normal", [](TRDprint &r) { r.impDir(1, 1, 80, QStringLiteral("Pagina: 1")); }, 71 * 12,
         QStringLiteral("Pagina: 1")},
        {"impDir counts its width in characters of its font",
         [](TRDprint &r) { r.impDir(1, 1, 136, QStringLiteral("0123456789"), negrito | comp17); }, 126 * 7,
         QStringLiteral("0123456789")},
        {"impDir of a longer text starts at the column", [](TRDprint &r) { r.impDir(1, 3, 2, QStringLiteral("abc")); }, 24,
         QStringLiteral("abc")},
        {"text past the last column is cut", [](TRDprint &r) { r.ImpF(1, 79, QStringLiteral("abcd")); }, 78 * 12,
         QStringLiteral("ab")},
        {"12 cpi fits 96 characters in 80 columns", [](TRDprint &r) { r.ImpF(1, 1, QString(100, QLatin1Char('x')), comp12); },
         0, QString(96, QLatin1Char('x'))},
        {"control characters print as blanks", [](TRDprint &r) { r.ImpF(1, 1, QStringLiteral("a\x1B" "E\tb")); }, 0,
         QStringLiteral("a E b")},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        TRDprint r;
        ASSERT_TRUE(r.Abrir());
        c.colocar(r);
        // Each placement must make exactly one page holding one run; a split text or an extra run
        // fails here, before X and Texto are compared.
        ASSERT_EQ(r.Paginas().size(), 1);
        ASSERT_EQ(r.Paginas()[0].Trechos.size(), 1);
        EXPECT_EQ(r.Paginas()[0].Trechos[0].X, c.x);
        EXPECT_EQ(r.Paginas()[0].Trechos[0].Texto, c.texto);
    }
}

TEST(RDprint, OnlyAnOpenDocumentTakesTextAndLinesOutsideThePageAreDropped)
{
    TRDprint r;
    // Text placed before Abrir() is not kept.
    r.ImpF(1, 1, QStringLiteral("antes"));
    EXPECT_TRUE(r.Paginas().isEmpty());
    // A page of zero lines cannot be opened, and opening a document that is already open fails.
    r.TamanhoQteLinhas = 0;
    EXPECT_FALSE(r.Abrir());
    r.TamanhoQteLinhas = 10;
    ASSERT_TRUE(r.Abrir());
    EXPECT_FALSE(r.Abrir());
    r.ImpF(0, 1, QStringLiteral("zero"));
    r.ImpF(11, 1, QStringLiteral("onze"));
    r.ImpF(10, 1, QStringLiteral("dez"));
    r.Novapagina();
    r.ImpF(1, 1, QStringLiteral("segunda"));
    ASSERT_EQ(r.PaginaAtual(), 2);
    EXPECT_EQ(r.TextoPagina(1).value(9), QStringLiteral("dez"));
    EXPECT_EQ(r.TextoPagina(1).join(QString()), QStringLiteral("dez"));
    EXPECT_EQ(r.TextoPagina(2).value(0), QStringLiteral("segunda"));
    // After Abortar the document takes no more text, but the text already placed can still be
    // read.
    r.Abortar();
    r.ImpF(2, 1, QStringLiteral("depois"));
    EXPECT_EQ(r.TextoPagina(2).join(QString()), QStringLiteral("segunda"));
}

// Two pages at 6 lines per inch with every font change, a custom reset and accented letters in code page 850
// (ç 87, ã C6, Ç 80, Ã C7, á A0); a character the page cannot hold prints as "?".
TEST(RDprint, EscPStreamOfTwoPagesWithFontsAndAccents)
{
    TRDprint r;
    // The page length is sent as ESC C; 12 lines gives the 0x0C parameter.
    r.TamanhoQteLinhas = 12;
    r.ResetPersonalizado = QByteArray("\x1Bx\x01", 3);
    ASSERT_TRUE(r.Abrir());
    r.ImpF(1, 2, QStringLiteral("Orçamento"), negrito);
    r.ImpF(1, 21, QStringLiteral("NEGOCIAÇÃO"));
    r.ImpF(3, 1, QStringLiteral("Usuário(a) €"), comp17);
    r.ImpF(3, 41, QStringLiteral("A"), comp12 | expandido);
    r.Novapagina();
    r.ImpF(2, 1, QStringLiteral("fim"), negrito | comp17);
    // Setup: ESC @, then the custom reset, a character table assigned by ESC ( t and selected by
    // ESC t 1, proportional off, 10 cpi, condensed off, 6 lines per inch and the page length. Each
    // run starts with ESC $ at its column in 1/60 inch (column 21 is 240/120 inch, so 0x78),
    // followed only by the font commands for what changed since the previous run. Skipped lines
    // are bare CR LF and each page ends with a form feed.
    const QByteArray esperado = BYTES("\x1B@"
                                      "\x1Bx\x01"
                                      "\x1B(t\x03\x00\x01\x03\x00"
                                      "\x1Bt\x01"
                                      "\x1Bp\x00" "\x1BP" "\x12"
                                      "\x1B" "2"
                                      "\x1B" "C\x0C"
                                      // page 1, line 1
                                      "\x1B$\x06\x00" "\x1BG" "Or\x87" "amento"
                                      "\x1B$\x78\x00" "\x1BH" "NEGOCIA\x80\xC7O"
                                      "\r\n"
                                      "\r\n"
                                      // line 3
                                      "\x1B$\x00\x00" "\x0F" "Usu\xA0rio(a) ?"
                                      "\x1B$\xF0\x00" "\x1BM" "\x12" "\x1BW\x01" "A"
                                      "\r\n"
                                      "\x0C"
                                      // page 2, line 2
                                      "\r\n"
                                      "\x1B$\x00\x00" "\x1BP" "\x0F" "\x1BW\x00" "\x1BG" "fim"
                                      "\r\n"
                                      "\x0C");
    // Compared as spaced hex, so a failure shows which byte differs.
    EXPECT_EQ(r.ComandosImpressora().toHex(' '), esperado.toHex(' '));
}

// A dot-matrix printer reading the stream: ESC @ brings back the pitch its panel was set to, then every
// command changes its state as the command reference says. What it prints is listed per text run as
// "page/line x=<1/120 inch> w=<width of a character> [bold] text".
namespace {

// The pitch the printer's panel starts at. ESC @ returns to it, so the stream has to set each of
// these itself to print the same way on any panel.
struct PainelImpressora
{
    int cpi = 10; // 10, 12 or 15
    bool condensado = false;
    bool proporcional = false;
};

// Walks the stream as the printer would, keeping pitch, condensed, proportional, expanded and
// emphasized state and the head position x in 1/120 inch. Every command and control byte closes
// the run in progress, so a run is a stretch of printable bytes under one state, reported with its
// start, its character width and its bold flag.
QStringList ImpressoPor(const QByteArray &s, const PainelImpressora &painel)
{
    QStringList out;
    const auto byte = [&s](qsizetype i) { return i < s.size() ? s[i] : '\0'; };
    PainelImpressora p = painel;
    bool expandido = false, duplo = false;
    int pagina = 1, linha = 1, x = 0;
    QString corrente;
    // Character width in 1/120 inch is 12, 10 or 8 for 10, 12 or 15 cpi. Condensed turns 10 cpi
    // into 7 and 12 cpi into 6 and leaves 15 cpi alone, and expanded doubles the width.
    // Proportional has no fixed width and reports −1.
    const auto largura = [&] {
        if (p.proporcional)
            return -1;
        int w = p.cpi == 12 ? 10 : p.cpi == 15 ? 8 : 12;
        if (p.condensado)
            w = p.cpi == 10 ? 7 : p.cpi == 12 ? 6 : w;
        return expandido ? w * 2 : w;
    };
    int inicioRun = 0, wRun = 0;
    bool negritoRun = false;
    // Emits the run collected so far, if there is one, and empties it so that the next byte starts
    // a new run.
    const auto fechar = [&] {
        if (!corrente.isEmpty())
            out << QStringLiteral("%1/%2 x=%3 w=%4%5 %6")
                       .arg(pagina).arg(linha).arg(inicioRun).arg(wRun)
                       .arg(negritoRun ? QStringLiteral(" bold") : QString(), corrente);
        corrente.clear();
    };
    for (qsizetype i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (c == '\x1B') {
            fechar();
            // The command byte and its parameters are consumed here, so they never count as
            // printed text.
            const char cmd = byte(++i);
            switch (cmd) {
            case '@': p = painel; expandido = duplo = false; break;
            case 'P': p.cpi = 10; break;
            case 'M': p.cpi = 12; break;
            case 'g': p.cpi = 15; break;
            case 'p': p.proporcional = (byte(++i) & 1); break;
            case 'W': expandido = (byte(++i) & 1); break;
            case 'G': duplo = true; break;
            case 'H': duplo = false; break;
            case '0': case '2': break;
            // Commands that take one parameter byte, which is skipped.
            case 'C': case 't': case 'x': ++i; break;
            // ESC $ nL nH moves the head to an absolute position in 1/60 inch, doubled here to
            // 1/120. For example 0x78 0x00 is 120, so x = 240, which is column 21 at 10 cpi.
            case '$': x = 2 * ((uchar(byte(i + 1)) | (uchar(byte(i + 2)) << 8))); i += 2; break;
            // After its letter, ESC ( carries a two-byte little-endian length. i skips the letter,
            // the length and the n data bytes, less the one byte that the loop's ++i adds.
            case '(': { const int n = uchar(byte(i + 2)) | (uchar(byte(i + 3)) << 8); i += 3 + n; break; }
            default: ADD_FAILURE() << "unexpected ESC " << cmd; break;
            }
            continue;
        }
        switch (c) {
        case '\x0F': fechar(); p.condensado = true; continue;
        case '\x12': fechar(); p.condensado = false; continue;
        case '\r': fechar(); x = 0; continue;
        case '\n': fechar(); ++linha; continue;
        case '\x0C': fechar(); ++pagina; linha = 1; x = 0; continue;
        default: break;
        }
        // A run takes the start, width and bold state in force at its first character.
        if (corrente.isEmpty()) {
            inicioRun = x;
            wRun = largura();
            negritoRun = duplo;
        }
        corrente += QString::fromLatin1(&c, 1);
        // The −1 of proportional is clamped, so the head never moves backwards.
        x += std::max(0, largura());
    }
    fechar();
    return out;
}

} // namespace

// Whatever pitch the printer's panel is set to, every text prints where and how wide the grid puts it.
TEST(RDprint, PrinterPrintsTheGridWhateverItsPanelPitch)
{
    TRDprint r;
    r.TamanhoQteLinhas = 10;
    ASSERT_TRUE(r.Abrir());
    r.ImpF(1, 1, QStringLiteral("normal"));
    r.ImpF(1, 41, QStringLiteral("dezessete"), comp17);
    r.ImpF(2, 1, QStringLiteral("doze"), comp12);
    r.ImpF(2, 31, QStringLiteral("largo"), expandido);
    r.ImpF(3, 5, QStringLiteral("forte"), negrito | comp17);
    r.Novapagina();
    r.ImpF(1, 3, QStringLiteral("outra"));
    // The expected list is built from the runs themselves. Each run's page, line, X, the width
    // RDLarguraCaractere gives for its font and its bold flag must match what the interpreter
    // reports.
    QStringList esperado;
    for (int pg = 1; pg <= r.PaginaAtual(); ++pg)
        for (const TRDTrecho &t : r.Paginas()[pg - 1].Trechos)
            esperado << QStringLiteral("%1/%2 x=%3 w=%4%5 %6")
                            .arg(pg).arg(t.Linha).arg(t.X).arg(RDLarguraCaractere(t.Fonte))
                            .arg((t.Fonte & negrito) ? QStringLiteral(" bold") : QString(), t.Texto);
    // The panels cover each pitch, condensed and proportional. ESC @ brings each of them back, so
    // the output matches the grid only if the stream resets every one of them.
    const struct
    {
        const char *nome;
        PainelImpressora painel;
    } casos[] = {
        {"10 cpi", {10, false, false}},
        {"12 cpi", {12, false, false}},
        {"15 cpi", {15, false, false}},
        {"condensed", {10, true, false}},
        {"proportional", {10, false, true}},
    };
    for (const auto &c : casos) {
        SCOPED_TRACE(c.nome);
        EXPECT_EQ(ImpressoPor(r.ComandosImpressora(), c.painel).join(QLatin1Char('\n')).toStdString(),
                  esperado.join(QLatin1Char('\n')).toStdString());
    }
}

TEST(RDprint, EmptyPageIsOneFormFeed)
{
    TRDprint r;
    r.TamanhoQteLPP = Oito;
    r.TamanhoQteLinhas = 200; // the printer's page length tops out at 127 lines
    ASSERT_TRUE(r.Abrir());
    // Oito gives 8 lines per inch (ESC 0 instead of ESC 2), and 200 lines is sent as ESC C 0x7F,
    // that is 127. With no text the page is only the setup followed by one form feed.
    EXPECT_EQ(r.ComandosImpressora(), BYTES("\x1B@\x1B(t\x03\x00\x01\x03\x00\x1Bt\x01\x1Bp\x00\x1BP\x12\x1B" "0\x1B" "C\x7F\x0C"));
}

// The job goes raw through a CUPS queue whose socket backend delivers to a local listener: the listener gets
// exactly the stream, whether the queue is named or is the (process's) default destination.
TEST(RDprint, RawCupsJobDeliversTheStreamUnchanged)
{
    // A listener, plus a raw queue that delivers to the listener's port. When no scheduler
    // answers, the queue has no name and the test is skipped.
    OuvinteTcp ouvinte;
    FilaCupsRaw fila(QStringLiteral("VelnoriRDprint"), ouvinte.Porta());
    if (fila.Nome().isEmpty())
        GTEST_SKIP() << "no CUPS scheduler";
    TRDprint r;
    // The process id in the title gives each process's job a title of its own.
    r.Titulo = QStringLiteral("RDprint-raw-%1").arg(QCoreApplication::applicationPid());
    ASSERT_TRUE(r.Abrir());
    r.ImpF(1, 1, QStringLiteral("Orçamento"), negrito);
    r.Novapagina();
    r.ImpF(2, 10, QStringLiteral("página 2"), comp17);

    r.NomeImpressora = fila.Nome();
    r.EnviarParaImpressora();
    // Esperar waits until the given number of jobs has arrived, with a timeout in milliseconds.
    ASSERT_TRUE(ouvinte.Esperar(1, 30000));
    EXPECT_EQ(ouvinte.recebidos.value(0), r.ComandosImpressora());

    // With no printer name, the job goes to the default destination, which LPDEST points at the
    // same queue for this process only.
    VariavelAmbiente padrao("LPDEST", fila.Nome().toUtf8());
    r.NomeImpressora.clear();
    r.EnviarParaImpressora();
    ASSERT_TRUE(ouvinte.Esperar(2, 30000));
    EXPECT_EQ(ouvinte.recebidos.value(1), r.ComandosImpressora());
}

TEST(RDprint, WithoutAPrinterTheSendRaisesAClearError)
{
    // Both variables name a queue that does not exist, so no default destination can be found.
    VariavelAmbiente padrao("LPDEST", "VelnoriFilaQueNaoExiste");
    VariavelAmbiente padrao2("PRINTER", "VelnoriFilaQueNaoExiste");
    TRDprint r;
    // With the preview and the progress display off, Fechar goes on to send the job, and the
    // missing default printer is raised from that call.
    r.OpcoesPreview.Preview = false;
    r.MostrarProgresso = false;
    ASSERT_TRUE(r.Abrir());
    r.ImpF(1, 1, QStringLiteral("x"));
    try {
        r.Fechar();
        FAIL() << "no error";
    } catch (const EPdvException &e) {
        EXPECT_STREQ(e.what(), "There is no default printer currently selected");
    }
    // The document is closed even though the send failed.
    EXPECT_FALSE(r.Aberto());

    // A named queue that does not exist fails with a message that names the queue, followed by the
    // reason.
    r.NomeImpressora = QStringLiteral("VelnoriFilaQueNaoExiste");
    try {
        r.EnviarParaImpressora();
        FAIL() << "no error";
    } catch (const EPdvException &e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith(QStringLiteral("Falha ao enviar a impressão para VelnoriFilaQueNaoExiste: ")))
            << e.what();
    }
}

// The PDF of the pages keeps each line's text in place: lines in order, columns left to right.
TEST(RDprint, PdfShowsTheGridLinesInPlace)
{
    QTemporaryDir dir;
    TRDprint r;
    // With the ruled and striped page options on, the text must still come out of the PDF in
    // place.
    r.OpcoesPreview.Remalina = true;
    r.OpcoesPreview.PaginaZebrada = true;
    ASSERT_TRUE(r.Abrir());
    r.ImpF(1, 1, QStringLiteral("Primeira"));
    r.ImpF(1, 60, QStringLiteral("Direita"), negrito);
    r.ImpF(4, 30, QStringLiteral("NEGOCIAÇÃO"), expandido);
    r.ImpF(6, 1, QStringLiteral("Usuário(a) comprimido em dezessete"), comp17);
    r.Novapagina();
    r.ImpF(2, 5, QStringLiteral("Segunda página"));
    const QString pdf = dir.filePath(QStringLiteral("rd.pdf"));
    RDprintSalvarPdf(r, pdf);
    EXPECT_EQ(pdftest::PdfPages(pdf), 2);
    const QString texto = pdftest::PdfToText(pdf);
    const QStringList linhas = texto.split(QLatin1Char('\n'));
    QString faltou;
    EXPECT_TRUE(pdftest::InOrder(texto, {QStringLiteral("Primeira"), QStringLiteral("Direita"), QStringLiteral("NEGOCIAÇÃO"),
                                         QStringLiteral("Usuário(a) comprimido em dezessete"), QStringLiteral("Segunda página")},
                                 &faltou))
        << faltou.toStdString() << "\n" << texto.toStdString();
    // Column 60 lies 59 columns to the right of column 1. More than 40 characters between the two
    // words in the extracted line shows the gap was kept, not collapsed.
    for (const QString &l : linhas)
        if (l.contains(QStringLiteral("Primeira"))) {
            EXPECT_GT(l.indexOf(QStringLiteral("Direita")), l.indexOf(QStringLiteral("Primeira")) + 40) << l.toStdString();
        }
}
