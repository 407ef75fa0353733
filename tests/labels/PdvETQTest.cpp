// The label component: label flow, model changes, settings, text conversion, the command log, and the
// language base (unit conversion, colours, blocks, not-implemented failures).
#include "EtqTeste.h"

#include "labels/PdvETQClass.h"
#include "labels/PdvETQZplII.h"
#include "support/KernelIdFalso.h"

#include <QRegularExpression>

namespace {

// The start-of-text byte (2) used in the expected PPLA streams.
const QByteArray STX("\x02");
// PPLA start and finish blocks with the component's defaults plus memory clearing on.
const QByteArray kInicioPpla = STX + "L\r" + STX + "V0\r" + STX + "m\r" + STX + "Q\rH10\rD11\r";
// Builds the expected PPLA finish block without the memory clear. Copies are padded to four digits
// and the advance plus 220 to three digits, so FimPpla(3, 50) gives Q0003, E and STX f270.
QByteArray FimPpla(int copias, int avanco)
{
    return "Q" + QByteArray::number(copias).rightJustified(4, '0') + "\rE\r" + STX + "f" +
           QByteArray::number(avanco + 220).rightJustified(3, '0') + "\r";
}

TEST(PdvETQ, PlacementsBeforeTheStartEndUpAfterTheStartBlock)
{
    EtqArquivo p(etqPpla);
    // A placement made before IniciarEtiqueta still lands inside the label, after the start block,
    // in the order the placements were made.
    p.etq->ImprimirTexto(orNormal, 1, 1, 1, 0, 0, QStringLiteral("A"));
    p.etq->IniciarEtiqueta();
    p.etq->ImprimirTexto(orNormal, 1, 1, 1, 0, 0, QStringLiteral("B"));
    p.etq->Imprimir();
    // The last STX Q is the memory clear, sent once after the whole job.
    EXPECT_BYTES(kInicioPpla + "111100000000000A\r111100000000000B\r" + FimPpla(1, 0) + STX + "Q\r", p.Enviado());
}

TEST(PdvETQ, EmptyJobStillSendsBothBlocksAndTheMemoryClear)
{
    EtqArquivo p(etqPpla);
    p.etq->Imprimir();
    EXPECT_BYTES(kInicioPpla + FimPpla(1, 0) + STX + "Q\r", p.Enviado());
    // With memory clearing off, STX Q is dropped from both the start block and the end of the job.
    p.etq->setLimparMemoria(false);
    p.etq->Imprimir();
    EXPECT_BYTES(STX + "L\r" + STX + "V0\r" + STX + "m\rH10\rD11\r" + FimPpla(1, 0), p.Enviado());
}

TEST(PdvETQ, StoredCopiesAndAdvanceGiveWayOnlyToLargerValues)
{
    EtqArquivo p(etqPpla);
    p.etq->IniciarEtiqueta();
    p.etq->FinalizarEtiqueta(3, 50);
    // Imprimir(1, 0) keeps the 3 copies and the advance of 50 that FinalizarEtiqueta stored.
    p.etq->Imprimir(1, 0);
    EXPECT_TRUE(p.Enviado().contains(FimPpla(3, 50)));
    p.etq->IniciarEtiqueta();
    p.etq->FinalizarEtiqueta(3, 50);
    // Imprimir(2, 70) replaces them with 2 copies and an advance of 70.
    p.etq->Imprimir(2, 70);
    EXPECT_TRUE(p.Enviado().contains(FimPpla(2, 70)));
}

TEST(PdvETQ, TwoLabelsInOneJob)
{
    EtqArquivo p(etqPpla);
    p.etq->IniciarEtiqueta();
    p.etq->ImprimirTexto(orNormal, 1, 1, 1, 0, 0, QStringLiteral("1"));
    p.etq->FinalizarEtiqueta(1, 0);
    p.etq->IniciarEtiqueta();
    p.etq->ImprimirTexto(orNormal, 1, 1, 1, 0, 0, QStringLiteral("2"));
    p.etq->Imprimir(1, 0);
    // Each label gets its own start and finish block, and the memory clear is sent once, after
    // both labels.
    EXPECT_BYTES(kInicioPpla + "1111000000000001\r" + FimPpla(1, 0) + kInicioPpla + "1111000000000002\r" +
                     FimPpla(1, 0) + STX + "Q\r",
                 p.Enviado());
    // After Imprimir no label is left open or closed for the next job.
    EXPECT_FALSE(p.etq->EtqInicializada());
    EXPECT_FALSE(p.etq->EtqFinalizada());
    // A second FinalizarEtiqueta in a row closes the pending label and opens an empty one.
    p.etq->FinalizarEtiqueta(1, 0);
    p.etq->FinalizarEtiqueta(1, 0);
    p.etq->Imprimir();
    EXPECT_BYTES(kInicioPpla + FimPpla(1, 0) + kInicioPpla + FimPpla(1, 0) + STX + "Q\r", p.Enviado());
}

TEST(PdvETQ, ModelChangeKeepsOnlySixSettings)
{
    TPdvETQ e;
    e.setBackFeed(bfOn);
    // Changing the model resets the back feed, even when it was set beforehand.
    e.setModelo(etqZPLII);
    EXPECT_EQ(e.BackFeed(), bfNone);
    e.setBackFeed(bfOn);
    e.setTemperatura(20);
    e.setLimparMemoria(false);
    e.setAvanco(77);
    e.setUnidade(etqDots);
    e.setDPI(dpi600);
    e.setVelocidade(4);
    e.setPaginaDeCodigo(pce850);
    e.setGuilhotina(true);
    e.setOrigem(ogBottom);
    e.setDeteccaoEtiqueta(mdeBlackMark);
    e.DefinirDimensoes(1, 2, 3, 4);
    e.DefinirCor(uint32_t(0x123456), 1, uint32_t(0x654321), 2);
    // Apart from the six settings checked next, every setting below returns to its default when
    // the model changes.
    e.setModelo(etqPpla); // PPLA starts in millimetres, the kept unit wins
    EXPECT_EQ(e.ModeloStr(), QStringLiteral("PPLA"));
    EXPECT_EQ(e.Temperatura(), 20);
    EXPECT_FALSE(e.LimparMemoria());
    EXPECT_EQ(e.Avanco(), 77);
    EXPECT_EQ(e.Unidade(), etqDots);
    EXPECT_EQ(e.DPI(), dpi600);
    EXPECT_EQ(e.Velocidade(), 4);
    EXPECT_EQ(e.BackFeed(), bfNone);
    EXPECT_EQ(e.PaginaDeCodigo(), pceNone);
    EXPECT_FALSE(e.Guilhotina());
    EXPECT_EQ(e.Origem(), ogNone);
    EXPECT_EQ(e.DeteccaoEtiqueta(), mdeGap);
    // Dimensions reset to -1, the front colour to black and the background to white.
    EXPECT_EQ(e.ETQ().Dimensoes.Largura, -1);
    EXPECT_EQ(e.ETQ().CorFrente.Color(), 0u);
    EXPECT_EQ(e.ETQ().CorFundo.Color(), 0xFFFFFFu);

    const struct {
        TPdvETQModelo m;
        const char *nome;
    } nomes[] = {{etqNenhum, "Não Definida"}, {etqPpla, "PPLA"}, {etqPplb, "EPL2"},
                 {etqZPLII, "ZPLII"},          {etqEpl2, "EPL2"}, {etqEscLabel, "EscLabel"}};
    // PPLB and EPL2 share the EPL2 name.
    for (const auto &n : nomes) {
        e.setModelo(n.m);
        EXPECT_EQ(e.ModeloStr(), QString::fromUtf8(n.nome));
    }
}

TEST(PdvETQ, ModelCannotChangeWhileActive)
{
    EtqArquivo p(etqPpla);
    p.etq->Ativar();
    // The failed change leaves the model as it was; after Desativar the change goes through.
    EXPECT_EQ(MensagemDe([&] { p.etq->setModelo(etqZPLII); }), QStringLiteral("Não é possível mudar o Modelo com PdvETQ Ativo"));
    EXPECT_EQ(p.etq->Modelo(), etqPpla);
    p.etq->Desativar();
    p.etq->setModelo(etqZPLII);
    EXPECT_EQ(p.etq->ModeloStr(), QStringLiteral("ZPLII"));
}

// Activation asks a USB printer for its kind and language: a label printer's language replaces the chosen
// one, any other kind of printer is refused before the port is opened. A parallel printer's ID is not asked
// for, so the chosen language stays (a PPLA job is never sent to an LPT printer in the language its ID lists
// first). None of these devices exists here, so every activation that gets as far as opening fails there.
TEST(PdvETQ, ActivationTakesKindAndLanguageFromUsbPortsOnly)
{
    KernelIdFalso kernel;
    kernel.Usb(7, "MFG:X;CMD:ESC-LABEL;");
    kernel.Usb(8, "MFG:Epson;CMD:ESC/POS;MDL:TM-T20;");
    kernel.Usb(9, "MFG:HP;CMD:PCL,PJL;");
    kernel.Paralela(6, "MFG:X;CMD:EPL2,PPLA;");
    kernel.Paralela(5, "MFG:Epson;CMD:ESC/POS;");
    const QString naoEtiquetas = QStringLiteral(" não está conectada a uma Impressora de Etiquetas");
    const struct {
        const char *porta;
        const char *modelo;
        bool recusada;
    } casos[] = {
        {"/dev/usb/lp7", "EscLabel", false}, // protocol 5
        {"/dev/usb/lp8", "PPLA", true},      // a receipt printer
        {"/dev/usb/lp9", "PPLA", false},     // kind unknown: allowed, language kept
        {"LPT7", "PPLA", false},             // /dev/lp6, whose ID lists EPL2 first
        {"LPT6", "PPLA", false},             // /dev/lp5, whose ID is a receipt printer's
    };
    for (const auto &c : casos) {
        SCOPED_TRACE(c.porta);
        TPdvETQ e;
        e.setModelo(etqPpla);
        e.setPorta(QString::fromLatin1(c.porta));
        // No device can open, so even an allowed activation fails. It fails with a different
        // message, though, and that difference is how allowed ports are told apart from refused
        // ones.
        const QString erro = MensagemDe([&] { e.Ativar(); });
        EXPECT_EQ(e.ModeloStr(), QString::fromLatin1(c.modelo));
        if (c.recusada)
            EXPECT_EQ(erro, QStringLiteral("Porta: ") + QString::fromLatin1(c.porta) + naoEtiquetas);
        else
            EXPECT_FALSE(erro.isEmpty() || erro.contains(naoEtiquetas)) << erro.toStdString();
        // A failed activation leaves neither the component nor its device active.
        EXPECT_FALSE(e.Ativo());
        EXPECT_FALSE(e.Device().Ativo());
    }
}

TEST(PdvETQ, EmptyPortActivatesWithoutADeviceButCannotSend)
{
    TPdvETQ e;
    e.setModelo(etqPpla);
    e.setPorta(QString());
    // With an empty port the component activates without opening a device. The failure comes only
    // at Imprimir, and the job is dropped.
    e.Ativar();
    EXPECT_TRUE(e.Ativo());
    EXPECT_FALSE(e.Device().Ativo());
    e.ImprimirTexto(orNormal, 1, 1, 1, 0, 0, QStringLiteral("x"));
    EXPECT_EQ(MensagemDe([&] { e.Imprimir(); }), QStringLiteral("Porta do dispositivo não informada"));
    EXPECT_EQ(e.ListaCmd().Count(), 0);
    e.Desativar();
    EXPECT_FALSE(e.Ativo());
}

TEST(PdvETQ, ArgumentAdjustmentsAndMargin)
{
    std::vector<QString> log;
    EtqArquivo z(etqZPLII);
    // Marking every entry as handled keeps it out of any log file.
    z.etq->OnGravarLog = [&](const QString &l, bool &t) {
        log.push_back(l);
        t = true;
    };
    // The integer font 12 is taken as the letter C.
    z.etq->ImprimirTexto(orNormal, 12, 1, 1, 0, 0, QStringLiteral("x"));
    EXPECT_EQ(z.etq->ListaCmd().Items(0), "^FO0,0^ACN,1,1^FDx^FS");
    // Module width 0 is raised to 1 and type 7 is replaced by 2, as the log entry records.
    z.etq->ImprimirQRCode(0, 0, QStringLiteral("q"), 0, 0, 7);
    EXPECT_EQ(z.etq->ListaCmd().Items(1), "^FO0,0^BQN,2,1,^FDLA,q^FS");
    EXPECT_EQ(log.back(), QStringLiteral("- ImprimirQRCode:  Vertical:0, Horizontal:0, Texto:q, LarguraModulo:1, ErrorLevel:0, Tipo:2"));

    EtqArquivo p(etqPpla);
    p.etq->OnGravarLog = z.etq->OnGravarLog;
    p.etq->MargemEsquerda = 20;
    // The left margin is added to the horizontal, so 100 + 20 gives 0120. The log still shows the
    // 100 as passed.
    p.etq->ImprimirTexto(orNormal, 1, 1, 1, 0, 100, QStringLiteral("m"));
    EXPECT_EQ(p.etq->ListaCmd().Items(0), "111100000000120m");
    EXPECT_EQ(log.back(), QStringLiteral("- ImprimirTexto:  Orientacao:orNormal, Fonte:1, MultiplicadorH:1, "
                                         "MultiplicadorV:1, Vertical:0, Horizontal:100, Texto:m, SubFonte:0, "
                                         "ImprimirReverso:False"));
    // The width text B is logged as the number 11, its value in the letter codes.
    p.etq->ImprimirBarras(orNormal, QStringLiteral("F"), QStringLiteral("3"), QStringLiteral("B"), 0, 0, QStringLiteral("1"), 10);
    EXPECT_EQ(log.back(), QStringLiteral("- ImprimirBarras:  Orientacao:orNormal, TipoBarras:F, LarguraBarraLarga:3, "
                                         "LarguraBarraFina:11, Vertical:0, Horizontal:0, Texto:1, AlturaCodBarras:10, "
                                         "ExibeCodigo:becPadrao"));
}

TEST(PdvETQ, LabelTextGoesThroughThePrinterCodePage)
{
    const struct {
        TPdvETQPaginaCodigo pagina;
        QByteArray esperado;
    } casos[] = {
        {pceNone, "Acao"},
        {pce850, "A\x87\xC6o"},
        {pce437, "A\x87?o"}, // 437 has no "ã": what a page cannot hold becomes "?"
        {pce852, "A\x87?o"},
        {pce860, "A\x87\x84o"},
        {pce1250, "A\xE7?o"},
        {pce1252, "A\xE7\xE3o"},
    };
    for (const auto &c : casos) {
        EtqArquivo p(etqPpla);
        p.etq->setPaginaDeCodigo(c.pagina);
        p.etq->ImprimirTexto(orNormal, 1, 1, 1, 0, 0, QStringLiteral("Ação"));
        EXPECT_EQ(p.etq->ListaCmd().Items(0), "111100000000000" + c.esperado) << int(c.pagina);
    }
    // Barcode and QR texts are not converted: they go as the system's 8-bit bytes.
    EtqArquivo e(etqPplb);
    e.etq->ImprimirQRCode(0, 0, QStringLiteral("ção"), 3, 0, 2);
    EXPECT_EQ(e.etq->ListaCmd().Items(0), "b0,0,Q,m2,s3,eL,iA,\"\xE7\xE3o\"");
}

TEST(PdvETQ, CommandLogSpellsControlBytesAndHonoursTheHook)
{
    // The hook's state outlives the component, whose destruction still logs.
    QStringList linhas;
    // Decides whether the hook marks an entry as handled. False lets entries reach ArqLOG as well.
    bool tratar = false;
    EtqArquivo p(etqPpla);
    p.etq->OnGravarLog = [&](const QString &l, bool &t) {
        linhas << l;
        t = tratar;
    };
    p.etq->ArqLOG = p.dir.filePath(QStringLiteral("etq.log"));
    p.etq->Ativar();
    p.etq->Imprimir();
    p.etq->Desativar();

    // The banner, the Imprimir entry, the job and the closing DESATIVAR are all expected.
    ASSERT_GE(linhas.size(), 4);
    const QRegularExpression banner(
        QStringLiteral("^\r\n-{80}\r\nATIVAR - \\d\\d/\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d:\\d{3} - Modelo: PPLA - Porta: .*porta\\.prn - "
                       "Device: Arquivo .*\r\n-{80}\r\n$"));
    EXPECT_TRUE(banner.match(linhas[0]).hasMatch()) << linhas[0].toStdString();
    // Control bytes are logged by name, as [STX] and [CR], so the job line can be searched as
    // text.
    const QString job = linhas.filter(QStringLiteral("[STX]L[CR]")).value(0);
    EXPECT_TRUE(job.startsWith(QStringLiteral("[STX]L[CR][STX]V0[CR]"))) << job.toStdString();
    EXPECT_TRUE(job.endsWith(QStringLiteral("[STX]Q[CR]")));
    EXPECT_EQ(linhas.last(), QStringLiteral("DESATIVAR"));

    // Not handled by the hook: each entry also goes to the log file, one line each, CR LF ended.
    QFile f(p.etq->ArqLOG);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray arquivo = f.readAll();
    f.close();
    // Each file entry is stamped with day, month and time to the millisecond. The Imprimir entry
    // records the copies and the advance.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^-- \\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d:\\d{3} - Imprimir. Copias:1, AvancoEtq:0\r$"),
                                   QRegularExpression::MultilineOption)
                    .match(QString::fromLatin1(arquivo))
                    .hasMatch());
    EXPECT_TRUE(arquivo.contains("[STX]L[CR][STX]V0[CR]"));

    // Handled by the hook: nothing more reaches the file.
    QFile::remove(p.etq->ArqLOG);
    tratar = true;
    p.etq->Imprimir();
    // The file is removed first, so its absence afterwards shows that handled entries are not
    // written.
    EXPECT_FALSE(QFile::exists(p.etq->ArqLOG));
}

TEST(PdvETQ, ImageFileMustExist)
{
    EtqArquivo p(etqPpla);
    QString nome = QStringLiteral("x");
    EXPECT_EQ(MensagemDe([&] { p.etq->CarregarImagem(QStringLiteral("/nao/existe.bmp"), nome); }),
              QStringLiteral("Arquivo /nao/existe.bmp não encontrado"));
}

TEST(PdvETQ, CommandListIgnoresEmptyItems)
{
    TPdvETQCmdList l;
    // An empty item is not added and returns -1; the first real item gets index 0.
    EXPECT_EQ(l.Add(QByteArray()), -1);
    EXPECT_EQ(l.Add("a"), 0);
    l.Insert(0, QByteArray());
    l.Insert(0, "b");
    EXPECT_EQ(l.Count(), 2);
    // Text ends every item with CR LF, and the item inserted at 0 comes first.
    EXPECT_EQ(l.Text(), "b\r\na\r\n");
}

// ---- language base

TEST(PdvETQClass, BaseWritesNothingAndFailsPlacementsByName)
{
    // A default component has no model, so its language object is the base class. The base writes
    // empty blocks and refuses every placement by naming the method involved.
    TPdvETQ e;
    TPdvETQClass &b = e.ETQ();
    EXPECT_TRUE(b.ComandosIniciarEtiqueta().isEmpty());
    EXPECT_TRUE(b.ComandosFinalizarEtiqueta(1, 0).isEmpty());
    // Barcode types convert to their ordinal written as text.
    EXPECT_EQ(b.ConverterTipoBarras(barEAN13), QStringLiteral("0"));
    EXPECT_EQ(b.ConverterTipoBarras(barCODE11), QStringLiteral("10"));
    const QString sufixo = QStringLiteral(" não implementada em: Não Definida");
    EXPECT_EQ(MensagemDe([&] { e.ImprimirTexto(orNormal, 1, 1, 1, 0, 0, "x"); }), "Metodo: ComandoImprimirTexto" + sufixo);
    EXPECT_EQ(MensagemDe([&] { e.ImprimirBarras(orNormal, barEAN13, 1, 1, 0, 0, "x"); }), "Metodo: ComandoImprimirBarras" + sufixo);
    EXPECT_EQ(MensagemDe([&] { e.ImprimirQRCode(0, 0, "x"); }), "Metodo: ComandoImprimirQRCode" + sufixo);
    EXPECT_EQ(MensagemDe([&] { e.ImprimirLinha(0, 0, 1, 1); }), "Metodo: ComandoImprimirLinha" + sufixo);
    EXPECT_EQ(MensagemDe([&] { e.ImprimirCaixa(0, 0, 1, 1, 1, 1); }), "Metodo: ComandoImprimirCaixa" + sufixo);
    EXPECT_EQ(MensagemDe([&] { e.ImprimirImagem(1, 0, 0, "x"); }), "Metodo: ComandoImprimirImagem" + sufixo);
    EXPECT_EQ(MensagemDe([&] { e.ComandoGravaRFIDHexaDecimal("1"); }), "Metodo: ComandoGravaRFIDHexaDecimal" + sufixo);
    EXPECT_EQ(MensagemDe([&] { b.ComandoApagarImagem("x"); }), "Metodo: ComandoApagarImagem" + sufixo);
    // The language class refuses to be built without an owning component.
    EXPECT_EQ(MensagemDe([] { TPdvETQClass x(nullptr); }), QStringLiteral("Essa Classe deve ser instanciada por TPdvETQ"));
    // The base copies range is 1 to 999, and both bounds are checked.
    EXPECT_EQ(MensagemDe([&] { b.ComandoCopias(1000); }), QStringLiteral("NumCopias deve ser de 1 a 999"));
    EXPECT_EQ(MensagemDe([&] { b.ComandoCopias(0); }), QStringLiteral("NumCopias deve ser de 1 a 999"));
}

TEST(PdvETQClass, UnitConversionRoundsHalfToEven)
{
    TPdvETQ e;
    TPdvETQClass &b = e.ETQ();
    // The default converts tenths of a millimetre at 203 dpi: 100 tenths is 10 mm = 79.9 dots,
    // written 80. At 300 dpi it is 118.1 → 118, and at 600 dpi 236.2 → 236.
    EXPECT_EQ(b.ConverterMedida(etqDots, 100), 80);
    b.DPI = dpi300;
    EXPECT_EQ(b.ConverterMedida(etqDots, 100), 118);
    b.DPI = dpi600;
    EXPECT_EQ(b.ConverterMedida(etqDots, 100), 236);
    // 25 tenths in millimetres is 2.5, which rounds to the even 2, while 3.5 rounds to 4.
    EXPECT_EQ(b.ConverterMedida(etqMilimetros, 25), 2); // 2.5
    EXPECT_EQ(b.ConverterMedida(etqMilimetros, 35), 4); // 3.5
    EXPECT_EQ(b.ConverterMedida(etqDecimoDeMilimetros, 35), 35);
    b.Unidade = etqPolegadas;
    // In inches, 2 inches are 508 tenths of a millimetre, and 1200 dots at 600 dpi.
    EXPECT_EQ(b.ConverterMedida(etqDecimoDeMilimetros, 2), 508);
    EXPECT_EQ(b.ConverterMedida(etqDots, 2), 1200);
    b.Unidade = etqDots;
    b.DPI = dpi203;
    // 80 dots at 203 dpi are 10.01 mm, written 10.
    EXPECT_EQ(b.ConverterMedida(etqMilimetros, 80), 10);
    // Far beyond int: held at the bound instead of overflowing.
    b.Unidade = etqPolegadas;
    EXPECT_EQ(b.ConverterMedida(etqDots, 2000000000), INT_MAX);
}

TEST(PdvETQClass, FinishBlockDefaultsAndQrLetters)
{
    EtqArquivo z(etqZPLII);
    auto &l = z.etq->ETQ();
    l.Avanco = 600;
    // Copies below 1 are written as 1. A non-zero advance adds ^PH after ^XZ, which is absent when
    // the advance is 0.
    EXPECT_EQ(l.ComandosFinalizarEtiqueta(0, 0), "^PQ1\r\n^XZ\r\n^PH");
    l.Avanco = 0;
    EXPECT_EQ(l.ComandosFinalizarEtiqueta(-5, 0), "^PQ1\r\n^XZ");
    const char *letras[] = {"L", "M", "Q", "H", "L"};
    // Correction levels 0 to 3 map to L, M, Q and H, and 4 falls back to L.
    for (int i = 0; i <= 4; ++i)
        EXPECT_EQ(l.LetraCorrecaoQRCode(i), QString::fromLatin1(letras[i]));
    // ZPL turns each lone CR or LF into CR LF and leaves whitespace-only text untouched. The base
    // language instead turns CR LF and a lone CR into LF.
    EXPECT_EQ(l.TratarComandoAntesDeEnviar("  \r\n \r"), "  \r\n \r");
    EXPECT_EQ(l.TratarComandoAntesDeEnviar("a\rb\nc\r\n"), "a\r\nb\r\nc\r\n");
    TPdvETQ base;
    EXPECT_EQ(base.ETQ().TratarComandoAntesDeEnviar("a\rb\r\n"), "a\nb\n");
}

TEST(PdvETQClass, ColourComponentsStayInStep)
{
    TPdvETQCor c;
    EXPECT_EQ(c.Color(), 0u);
    EXPECT_EQ(c.Opacidade, 0);
    // Red is the low byte: 0x336699 has R 0x99 and B 0x33, and setR(1) replaces only that byte.
    c.setColor(0x336699);
    EXPECT_EQ(c.R(), 0x99);
    EXPECT_EQ(c.G(), 0x66);
    EXPECT_EQ(c.B(), 0x33);
    c.setR(1);
    EXPECT_EQ(c.Color(), 0x336601u);
    std::vector<QString> log;
    TPdvETQ e;
    e.OnGravarLog = [&](const QString &l, bool &) { log.push_back(l); };
    // The default colours are opaque black on a fully transparent white, as the log entry shows.
    e.DefinirCorPadrao();
    EXPECT_EQ(log.back(), QStringLiteral("- DefinirCor:  Frente:000000, FrenteOpacidade:255  Fundo:FFFFFF, FundoOpacidade:0"));
    EXPECT_EQ(e.ETQ().CorFrente.Opacidade, 255);
    EXPECT_EQ(e.ETQ().CorFundo.Color(), 0xFFFFFFu);
}

} // namespace
