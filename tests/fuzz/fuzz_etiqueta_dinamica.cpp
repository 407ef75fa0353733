// Random JSON into the dynamic label job, printing to a file port: any input must end in a printed
// stream or an exception of the program's own hierarchy.
#include "agent/uPrincipal.h"
#include "platform/PdvException.h"
#include "qz/QzStdCtrls.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTimer>

#include <cstdint>
#include <memory>

namespace {
QApplication *g_app = nullptr;
TWqPrincipal *g_janela = nullptr;
QString g_porta;
} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    g_app = new QApplication(*argc, *argv);
    g_janela = new TWqPrincipal;
    for (QTimer *t : {g_janela->timOS, g_janela->timVenda, g_janela->TimerComanda})
        if (t)
            t->blockSignals(true);
    g_janela->PausaEtiquetaDinamicaMs = 0;
    g_porta = QDir::tempPath() + QStringLiteral("/velnori-fuzz-etiqueta-%1.prn").arg(QCoreApplication::applicationPid());
    if (!g_janela->edtCaminhoUsbImpressoraEtiqueta)
        g_janela->edtCaminhoUsbImpressoraEtiqueta = new TQzComboEdit(g_janela);
    g_janela->edtCaminhoUsbImpressoraEtiqueta->setText(g_porta);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString dados = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    try {
        g_janela->EtiquetaDinamica(dados);
    } catch (const Exception &) {
    }
    QFile::resize(g_porta, 0);
    return 0;
}
