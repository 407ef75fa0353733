#include "agent/uPrincipal.h"

#include "platform/CodePage.h"
#include "platform/PdvException.h"
#include "platform/PdvImpressoraPadrao.h"
#include "qz/QzDialogs.h"
#include "qz/QzRadioDlg.h"
#include "qz/QzStdCtrls.h"

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QSaveFile>
#include <QStringDecoder>

namespace {

// Width of the settings tab as the layout was drawn (window client width 819 less the tab frame); the edits
// anchored to the right keep their distance to the right edge.
constexpr int kLarguraDesenhoAba = 811;

// Keeps an edit's left edge and its distance to the right edge of its parent as the parent is resized.
class TAncoraDireita : public QObject
{
public:
    TAncoraDireita(QWidget *control, int distanciaDireita)
        : QObject(control), m_control(control), m_distancia(distanciaDireita)
    {
        control->parentWidget()->installEventFilter(this);
        Ajustar();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Resize && watched == m_control->parentWidget())
            Ajustar();
        return false;
    }

private:
    void Ajustar()
    {
        const int largura = m_control->parentWidget()->width() - m_control->x() - m_distancia;
        m_control->resize(qMax(largura, 20), m_control->height());
    }
    QWidget *m_control;
    int m_distancia;
};

QFont Fonte(const char *familia, int altura, bool negrito = false)
{
    QFont f{QString::fromLatin1(familia)};
    f.setPixelSize(altura);
    f.setBold(negrito);
    return f;
}

// The platform's current printer (process-wide, like the print dialog's printer of the original platform):
// the printer the print dialog starts from and leaves chosen. Deliberately never freed.
QPrinter &ImpressoraCorrente()
{
    static QPrinter *printer = new QPrinter(QPrinter::HighResolution);
    return *printer;
}

// Settings file text: a byte-order mark chooses its encoding; without one it is Windows-1252.
QString LerTexto(const QByteArray &bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes.mid(3));
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        QStringDecoder decoder(bytes.startsWith("\xFF\xFE") ? QStringConverter::Utf16LE : QStringConverter::Utf16BE);
        return decoder.decode(bytes.mid(2));
    }
    return CodePage::FromCp1252(bytes);
}

} // namespace

void TWqPrincipal::CriarAbaConfiguracoes()
{
    if (edtMargemEsquerda)
        return;
    if (!TabConfig) {
        TabConfig = new QWidget(this);
        TabConfig->setObjectName(QStringLiteral("TabConfig"));
        TabConfig->resize(kLarguraDesenhoAba, 298);
    }
    QWidget *aba = TabConfig;
    auto legenda = [](TQzEdit *e, const QString &texto, const QFont &fonte) {
        e->setLabelPos(poTopLeft);
        e->setLabelSpace(3);
        e->setLabelFont(fonte);
        e->setLabelCaption(texto);
    };
    const QColor faceBotao = QApplication::palette().color(QPalette::Active, QPalette::Button);

    edtImpressoraDefinida = new TQzComboEdit(aba);
    edtImpressoraDefinida->setObjectName(QStringLiteral("edtImpressoraDefinida"));
    edtImpressoraDefinida->setReadOnly(true);
    edtImpressoraDefinida->setFont(Fonte("Tahoma", 13));
    edtImpressoraDefinida->setEnabledColor(faceBotao);
    edtImpressoraDefinida->setGeometry(15, 20, kLarguraDesenhoAba - 30, 24);
    legenda(edtImpressoraDefinida, QStringLiteral("Impressora padrão NFC-e"), Fonte("Roboto", 13));
    new TAncoraDireita(edtImpressoraDefinida, 15); // aligned to the top: the whole width less the margins

    edtMargemEsquerda = new TQzEdit(aba);
    edtMargemEsquerda->setObjectName(QStringLiteral("edtMargemEsquerda"));
    edtMargemEsquerda->setDataType(dtInteger);
    edtMargemEsquerda->setText(QStringLiteral("2"));
    edtMargemEsquerda->setGeometry(23, 70, 95, 21);
    legenda(edtMargemEsquerda, QStringLiteral("Margem esquerda"), Fonte("Tahoma", 11));

    edtMargemDireita = new TQzEdit(aba);
    edtMargemDireita->setObjectName(QStringLiteral("edtMargemDireita"));
    edtMargemDireita->setDataType(dtInteger);
    edtMargemDireita->setText(QStringLiteral("2"));
    edtMargemDireita->setGeometry(131, 70, 80, 21);
    legenda(edtMargemDireita, QStringLiteral("Margem direita"), Fonte("Tahoma", 11));

    edtCaminhoUsbImpressoraEtiqueta = new TQzComboEdit(aba);
    edtCaminhoUsbImpressoraEtiqueta->setObjectName(QStringLiteral("edtCaminhoUsbImpressoraEtiqueta"));
    edtCaminhoUsbImpressoraEtiqueta->setFont(Fonte("Tahoma", 16));
    edtCaminhoUsbImpressoraEtiqueta->setText(QStringLiteral("\\\\localhost\\l42"));
    edtCaminhoUsbImpressoraEtiqueta->setGeometry(3, 123, 639, 27);
    legenda(edtCaminhoUsbImpressoraEtiqueta,
            QStringLiteral("Caminho para LPT1 (\\\\nome_do_computador\\nome_do_mapeamento_impressora)"),
            Fonte("Tahoma", 16));
    new TAncoraDireita(edtCaminhoUsbImpressoraEtiqueta, kLarguraDesenhoAba - 3 - 639);

    QzLabel2 = new TQzLabel(QStringLiteral("Somente se a impressora estiver conectada na porta USB"), aba);
    QzLabel2->setObjectName(QStringLiteral("QzLabel2"));
    QzLabel2->setFont(Fonte("MS Sans Serif", 11, true));
    QPalette vermelho = QzLabel2->palette();
    vermelho.setColor(QPalette::WindowText, Qt::red);
    QzLabel2->setPalette(vermelho);
    QzLabel2->move(3, 156);
    QzLabel2->adjustSize();

    edtCaminhoLogotipo = new TQzComboEdit(aba);
    edtCaminhoLogotipo->setObjectName(QStringLiteral("edtCaminhoLogotipo"));
    edtCaminhoLogotipo->setFont(Fonte("Arial", 16));
    edtCaminhoLogotipo->setGeometry(15, 203, 556, 26);
    legenda(edtCaminhoLogotipo, QStringLiteral("Caminho LogoMarca da Empresa "), Fonte("Roboto", 13));

    QWidget::setTabOrder(edtImpressoraDefinida, edtMargemEsquerda);
    QWidget::setTabOrder(edtMargemEsquerda, edtMargemDireita);
    QWidget::setTabOrder(edtMargemDireita, edtCaminhoUsbImpressoraEtiqueta);
    QWidget::setTabOrder(edtCaminhoUsbImpressoraEtiqueta, edtCaminhoLogotipo);

    connect(edtMargemEsquerda, &QLineEdit::textChanged, this, [this] { edtMargemEsquerdaChange(); });
    connect(edtMargemDireita, &QLineEdit::textChanged, this, [this] { edtMargemDireitaChange(); });
    connect(edtImpressoraDefinida, &QLineEdit::textChanged, this, [this] { edtImpressoraDefinidaChange(); });
    connect(edtCaminhoUsbImpressoraEtiqueta, &QLineEdit::textChanged, this,
            [this] { edtCaminhoUsbImpressoraEtiquetaChange(); });
    connect(edtCaminhoLogotipo, &QLineEdit::textChanged, this, [this] { edtCaminhoLogotipoChange(); });
    edtImpressoraDefinida->OnButtonClick = [this] { edtImpressoraDefinidaButtonClick(); };
    edtCaminhoLogotipo->OnButtonClick = [this] { edtCaminhoLogotipoButtonClick(); };
    edtCaminhoUsbImpressoraEtiqueta->OnButtonClick = [this] { edtCaminhoUsbImpressoraEtiquetaButtonClick(); };
}

QString TWqPrincipal::ConteudoTag(const QString &Msg, const QString &Tag) const
{
    // Positions count from 1, 0 meaning "absent", as the file format was defined.
    const qsizetype p = Msg.indexOf(QLatin1Char('<') + Tag + QLatin1Char('>')) + 1;
    const qsizetype q = Msg.indexOf(QStringLiteral("</") + Tag + QLatin1Char('>')) + 1;
    const qsizetype inicio = p + Tag.size() + 2;
    if (q <= inicio)
        return {};
    return Msg.mid(inicio - 1, q - inicio);
}

void TWqPrincipal::CarregaDados()
{
    CriarAbaConfiguracoes();
    QFile arquivo(Caminho + NomeArquivo);
    if (!arquivo.exists() || !arquivo.open(QIODevice::ReadOnly))
        return;
    const QString texto = LerTexto(arquivo.readAll());
    arquivo.close();
    // Each assignment that changes an edit rewrites the file; the last rewrite holds all five values.
    edtMargemEsquerda->setText(ConteudoTag(texto, QStringLiteral("MargemEsquerda")));
    edtMargemDireita->setText(ConteudoTag(texto, QStringLiteral("MargemDireita")));
    if (edtMargemEsquerda->text().isEmpty())
        edtMargemEsquerda->setText(QStringLiteral("2"));
    if (edtMargemDireita->text().isEmpty())
        edtMargemDireita->setText(QStringLiteral("2"));
    edtImpressoraDefinida->setText(ConteudoTag(texto, QStringLiteral("ImpressoraPadrao")));
    edtCaminhoLogotipo->setText(ConteudoTag(texto, QStringLiteral("CaminhoLogotipo")));
    edtCaminhoUsbImpressoraEtiqueta->setText(ConteudoTag(texto, QStringLiteral("CaminhoLPT")));
}

void TWqPrincipal::GravaDados()
{
    CriarAbaConfiguracoes();
    auto margem = [](const TQzEdit *e) { return e->text().isEmpty() ? QStringLiteral("2") : e->text(); };
    const QString linhas[] = {
        QLatin1Char('<') + NomeArquivo + QLatin1Char('>'),
        QStringLiteral("  <MargemEsquerda>") + margem(edtMargemEsquerda) + QStringLiteral("</MargemEsquerda>"),
        QStringLiteral("  <MargemDireita>") + margem(edtMargemDireita) + QStringLiteral("</MargemDireita>"),
        QStringLiteral("  <ImpressoraPadrao>") + edtImpressoraDefinida->text() + QStringLiteral("</ImpressoraPadrao>"),
        QStringLiteral("  <CaminhoLPT>") + edtCaminhoUsbImpressoraEtiqueta->text() + QStringLiteral("</CaminhoLPT>"),
        QStringLiteral("  <CaminhoLogotipo>") + edtCaminhoLogotipo->text() + QStringLiteral("</CaminhoLogotipo>"),
        QStringLiteral("</") + NomeArquivo + QLatin1Char('>'),
    };
    QString texto;
    for (const QString &linha : linhas)
        texto += linha + QStringLiteral("\r\n");

    const QString nome = Caminho + NomeArquivo;
    // The whole folder chain: on a fresh machine the parents of the settings folder may not exist either.
    if (!QDir().mkpath(Caminho.isEmpty() ? QStringLiteral(".") : Caminho))
        throw Exception(QStringLiteral("Cannot create file \"%1\". A pasta %2 não pôde ser criada").arg(nome, Caminho));
    // Written aside and renamed over the old file, so a failure never leaves half a settings file.
    QSaveFile arquivo(nome);
    if (!arquivo.open(QIODevice::WriteOnly) || arquivo.write(CodePage::ToCp1252(texto)) < 0 || !arquivo.commit())
        throw Exception(QStringLiteral("Cannot create file \"%1\". %2").arg(nome, arquivo.errorString()));
}

namespace {

// A change handler's failure is shown as the application shows any unhandled error; the edit keeps its text.
void GravaDadosOuMostra(TWqPrincipal *janela)
{
    try {
        janela->GravaDados();
    } catch (const Exception &e) {
        QMessageBox::critical(janela, QCoreApplication::applicationName(), e.Message());
    }
}

} // namespace

void TWqPrincipal::edtMargemEsquerdaChange() { GravaDadosOuMostra(this); }
void TWqPrincipal::edtMargemDireitaChange() { GravaDadosOuMostra(this); }
void TWqPrincipal::edtImpressoraDefinidaChange() { GravaDadosOuMostra(this); }
void TWqPrincipal::edtCaminhoUsbImpressoraEtiquetaChange() { GravaDadosOuMostra(this); }
void TWqPrincipal::edtCaminhoLogotipoChange() { GravaDadosOuMostra(this); }

void TWqPrincipal::edtImpressoraDefinidaButtonClick()
{
    TQzRadioDlg escolha(this);
    escolha.setTitle(QStringLiteral("Escolha impressora para imprimir direto"));
    escolha.setItems({QStringLiteral("Definir uma impressora"), QStringLiteral("Não definir impressora")});
    if (!escolha.Execute())
        return;
    if (escolha.ItemIndex() == 1) {
        edtImpressoraDefinida->clear();
        return;
    }
    QPrinter &impressora = ImpressoraCorrente();
    {
        QPrintDialog PrintDialog(&impressora, this);
        PrintDialog.setObjectName(QStringLiteral("PrintDialog"));
        if (PrintDialog.exec() == QDialog::Accepted) {
            try {
                DefinirImpressoraPadrao(impressora.printerName());
            } catch (const Exception &e) {
                QMessageBox::critical(this, QCoreApplication::applicationName(), e.Message());
            }
        }
    }
    edtImpressoraDefinida->setText(impressora.printerName());
}

void TWqPrincipal::edtCaminhoLogotipoButtonClick()
{
    QFileDialog OpenDialog(this, QStringLiteral("Selecione o Logo"), QCoreApplication::applicationDirPath());
    OpenDialog.setObjectName(QStringLiteral("OpenDialog"));
    OpenDialog.setOption(QFileDialog::DontUseNativeDialog);
    OpenDialog.setFileMode(QFileDialog::ExistingFile);
    OpenDialog.setAcceptMode(QFileDialog::AcceptOpen);
    OpenDialog.setDefaultSuffix(QStringLiteral("bmp"));
    OpenDialog.setNameFilters({QStringLiteral("Arquivos BMP (*.bmp)"), QStringLiteral("Todos os Arquivos (*.*)")});
    if (OpenDialog.exec() != QDialog::Accepted || OpenDialog.selectedFiles().isEmpty())
        return;
    edtCaminhoLogotipo->setText(QFileInfo(OpenDialog.selectedFiles().constFirst()).absoluteFilePath());
}

void TWqPrincipal::edtCaminhoUsbImpressoraEtiquetaButtonClick()
{
    ShowInfo(QStringLiteral("O sistema gera três arquivos temporários na pasta C:\\\r"
                            "Etiqueta.txt \r"
                            "Use_usb.bat \r"
                            "Printlbl.bat \r"
                            "Esses arquivos de configurações poderão ser removidos manualmente, pois o sistema "
                            "criará novos arquivos quando enviar uma nova impressão."));
}
