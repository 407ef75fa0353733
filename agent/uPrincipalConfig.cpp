#include "agent/uPrincipal.h"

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
#include <QSignalBlocker>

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
    // A margin that is no whole number is shown as a failed save is, in a box that holds nothing.
    for (TQzEdit *margem : {edtMargemEsquerda, edtMargemDireita})
        margem->OnValidateError = [this](const QString &Erro) { MostrarErro(Erro); };
    edtImpressoraDefinida->OnButtonClick = [this] { edtImpressoraDefinidaButtonClick(); };
    edtCaminhoLogotipo->OnButtonClick = [this] { edtCaminhoLogotipoButtonClick(); };
    edtCaminhoUsbImpressoraEtiqueta->OnButtonClick = [this] { edtCaminhoUsbImpressoraEtiquetaButtonClick(); };
}

namespace {

// "a, b e c".
QString Enumerar(const QStringList &itens)
{
    if (itens.size() < 2)
        return itens.join(QString());
    return itens.first(itens.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" e ") + itens.last();
}

// What a damaged file gave the settings: the keys taken from it and those that took their default, with that
// default (a file cut short still holds what came before the cut). Empty when nothing could be read.
QString Aproveitado(const TConfiguracoesAgente &c, const QStringList &lidas)
{
    if (lidas.isEmpty())
        return {};
    QStringList padrao;
    for (const QString &chave : TConfiguracoesAgente::Chaves()) {
        if (lidas.contains(chave))
            continue;
        const QString valor = c.Valor(chave);
        padrao << chave + QStringLiteral(" (") + (valor.isEmpty() ? QStringLiteral("vazio") : valor) + QLatin1Char(')');
    }
    QString texto = QStringLiteral("lidos do arquivo ") + Enumerar(lidas);
    if (!padrao.isEmpty())
        texto += QStringLiteral("; com o valor padrão ") + Enumerar(padrao);
    return texto;
}

// A settings file that cannot be read whole is kept as it was beside the one the agent goes on to write, and
// the log says what was taken from it: otherwise what the user wrote after a cut, or the receipt printer of a
// file nothing could be read from, would be silently lost. False when the copy could not be kept: the file is
// then all that is left of what it held, and stays as it is until a setting changes.
bool GuardarArquivoDanificado(TWqPrincipal &janela, const QString &arquivo, const QString &motivo,
                              const TConfiguracoesAgente &lidas, const QStringList &chavesLidas)
{
    const QString aproveitado = Aproveitado(lidas, chavesLidas);
    const QString estado = aproveitado.isEmpty() ? QStringLiteral("ilegível") : QStringLiteral("incompleto");
    QString copia;
    bool guardado = false;
    try {
        TConfiguracoesAgente::GuardarCopia(arquivo);
        copia = QStringLiteral("o arquivo %1 foi guardado em %2.bak").arg(estado, arquivo);
        guardado = true;
    } catch (const Exception &e) {
        copia = QStringLiteral("não foi possível guardar uma cópia do arquivo %1: ").arg(estado) + e.Message() +
                QStringLiteral("; o arquivo fica como está até que uma configuração seja alterada");
    }
    janela.msglog(QStringLiteral("Arquivo de configurações %1 %2 (%3): %4; %5")
                      .arg(arquivo, estado, motivo,
                           aproveitado.isEmpty() ? QStringLiteral("configurações redefinidas") : aproveitado, copia));
    return guardado;
}

// Shows the settings in the edits without saving them: their change handlers stay quiet. True when an edit's
// text changed.
bool MostrarSemGravar(TWqPrincipal &janela, const TConfiguracoesAgente &c)
{
    const std::pair<QLineEdit *, QString> edits[] = {
        {janela.edtMargemEsquerda, c.MargemEsquerda},  {janela.edtMargemDireita, c.MargemDireita},
        {janela.edtImpressoraDefinida, c.ImpressoraPadrao}, {janela.edtCaminhoUsbImpressoraEtiqueta, c.CaminhoLPT},
        {janela.edtCaminhoLogotipo, c.CaminhoLogotipo},
    };
    bool mudou = false;
    for (const auto &[edit, texto] : edits) {
        if (edit->text() == texto)
            continue;
        const QSignalBlocker calado(edit);
        edit->setText(texto);
        mudou = true;
    }
    return mudou;
}

// Saves the settings. A failure is shown as the application shows any unhandled error, in a box that holds
// nothing (a job pausing while the person types goes on); the edits and the value keep their texts. Without a
// screen the log says it.
void GravaDadosOuMostra(TWqPrincipal *janela)
{
    if (!janela->Opcoes.SemTela) {
        janela->ExecutarEvento([janela] { janela->GravaDados(); });
        return;
    }
    try {
        janela->GravaDados();
    } catch (const Exception &e) {
        janela->msglog(QStringLiteral("Erro ao gravar as configurações (o agente está sem tela e a mensagem não "
                                      "foi exibida): ") + e.Message());
    }
}

} // namespace

void TWqPrincipal::CarregaDados()
{
    CriarAbaConfiguracoes();
    const QString arquivo = Caminho + NomeArquivo;
    TConfiguracoesAgente lidas;
    QString motivo;
    QStringList chavesLidas;
    const bool lido = TConfiguracoesAgente::Carregar(arquivo, lidas, &motivo, &chavesLidas);
    // Before loading the edits below rewrites the file.
    const bool guardado = motivo.isEmpty() || GuardarArquivoDanificado(*this, arquivo, motivo, lidas, chavesLidas);
    if (!lido)
        return;
    // All five values at once, then one save holding them all, as the last of the edits' own saves would: a
    // folder that cannot be written fails once, not once per value. A damaged file kept beside is written
    // whole again.
    const bool mudou = MostrarSemGravar(*this, lidas);
    Configuracoes = lidas;
    if (guardado && (mudou || !motivo.isEmpty()))
        GravaDadosOuMostra(this);
}

void TWqPrincipal::GravaDados() { Configuracoes.Gravar(Caminho, NomeArquivo); }

void TWqPrincipal::DefinirConfiguracoes(const TConfiguracoesAgente &Novas)
{
    CriarAbaConfiguracoes();
    Configuracoes = Novas;
    MostrarSemGravar(*this, Novas);
    GravaDados();
}

namespace {

// An edit's change goes into the settings value and the file.
void GravaDadosOuMostra(TWqPrincipal *janela, QString TConfiguracoesAgente::*campo, const QLineEdit *edit)
{
    janela->Configuracoes.*campo = edit->text();
    GravaDadosOuMostra(janela);
}

} // namespace

void TWqPrincipal::edtMargemEsquerdaChange()
{
    GravaDadosOuMostra(this, &TConfiguracoesAgente::MargemEsquerda, edtMargemEsquerda);
}
void TWqPrincipal::edtMargemDireitaChange() { GravaDadosOuMostra(this, &TConfiguracoesAgente::MargemDireita, edtMargemDireita); }
void TWqPrincipal::edtImpressoraDefinidaChange()
{
    GravaDadosOuMostra(this, &TConfiguracoesAgente::ImpressoraPadrao, edtImpressoraDefinida);
}
void TWqPrincipal::edtCaminhoUsbImpressoraEtiquetaChange()
{
    GravaDadosOuMostra(this, &TConfiguracoesAgente::CaminhoLPT, edtCaminhoUsbImpressoraEtiqueta);
}
void TWqPrincipal::edtCaminhoLogotipoChange() { GravaDadosOuMostra(this, &TConfiguracoesAgente::CaminhoLogotipo, edtCaminhoLogotipo); }

// The choosers and the note open modal to the window but without waiting for their answer, which comes back by
// signal: a job pausing meanwhile (between label rows, between attempts) goes on while they stay open.

void TWqPrincipal::edtImpressoraDefinidaButtonClick()
{
    auto *escolha = new TQzRadioDlg(this);
    escolha->setTitle(QStringLiteral("Escolha impressora para imprimir direto"));
    escolha->setItems({QStringLiteral("Definir uma impressora"), QStringLiteral("Não definir impressora")});
    escolha->Open(this, [this, escolha](bool escolhida) {
        escolha->deleteLater();
        if (!escolhida)
            return;
        if (escolha->ItemIndex() == 1) {
            edtImpressoraDefinida->clear();
            return;
        }
        // The chooser takes only a printer, so it offers only the printers: a list of our own, not the print
        // dialog, whose properties and file windows run a modal loop of their own that holds a job under way
        // until they are closed. The printers and the default are read anew at each opening, within the print
        // service's few seconds and while the window answers; Qt's lookups would wait a minute for each read of
        // a scheduler that stalls, on the window's thread.
        TImpressorasCups impressoras;
        try {
            impressoras = ImpressorasCups();
        } catch (const Exception &e) {
            MostrarErro(e.Message());
            return;
        }
        if (impressoras.Nomes.isEmpty()) {
            MostrarErro(QStringLiteral("Nenhuma impressora instalada no serviço de impressão (CUPS)"));
            return;
        }
        auto *EscolhaImpressora = new TQzRadioDlg(this);
        EscolhaImpressora->setTitle(QStringLiteral("Escolha a impressora"));
        EscolhaImpressora->setItems(impressoras.Nomes);
        // The session's default first; without one the printer chosen before, when it is still there.
        EscolhaImpressora->setItemIndex(impressoras.Nomes.indexOf(
            impressoras.Padrao.isEmpty() ? edtImpressoraDefinida->text() : impressoras.Padrao));
        EscolhaImpressora->Open(this, [this, EscolhaImpressora, impressoras](bool escolhida) {
            EscolhaImpressora->deleteLater();
            if (!escolhida) {
                // Cancelled: the current printer is the session's default. Without one there is no current
                // printer, so the receipt printer stays as it was.
                if (!impressoras.Padrao.isEmpty())
                    edtImpressoraDefinida->setText(impressoras.Padrao);
                return;
            }
            const QString nome = impressoras.Nomes.value(EscolhaImpressora->ItemIndex());
            try {
                DefinirImpressoraPadrao(nome);
            } catch (const Exception &e) {
                // Not the session's default: the receipt printer stays as it was.
                MostrarErro(e.Message());
                return;
            }
            edtImpressoraDefinida->setText(nome);
        });
    });
}

void TWqPrincipal::edtCaminhoLogotipoButtonClick()
{
    auto *OpenDialog =
        new QFileDialog(this, QStringLiteral("Selecione o Logo"), QCoreApplication::applicationDirPath());
    OpenDialog->setObjectName(QStringLiteral("OpenDialog"));
    OpenDialog->setAttribute(Qt::WA_DeleteOnClose);
    OpenDialog->setOption(QFileDialog::DontUseNativeDialog);
    OpenDialog->setFileMode(QFileDialog::ExistingFile);
    OpenDialog->setAcceptMode(QFileDialog::AcceptOpen);
    OpenDialog->setDefaultSuffix(QStringLiteral("bmp"));
    OpenDialog->setNameFilters({QStringLiteral("Arquivos BMP (*.bmp)"), QStringLiteral("Todos os Arquivos (*.*)")});
    connect(OpenDialog, &QDialog::accepted, this, [this, OpenDialog] {
        if (!OpenDialog->selectedFiles().isEmpty())
            edtCaminhoLogotipo->setText(QFileInfo(OpenDialog->selectedFiles().constFirst()).absoluteFilePath());
    });
    OpenDialog->open();
}

void TWqPrincipal::edtCaminhoUsbImpressoraEtiquetaButtonClick()
{
    OpenInfo(this, QStringLiteral("O sistema gera três arquivos temporários na pasta C:\\\r"
                                  "Etiqueta.txt \r"
                                  "Use_usb.bat \r"
                                  "Printlbl.bat \r"
                                  "Esses arquivos de configurações poderão ser removidos manualmente, pois o sistema "
                                  "criará novos arquivos quando enviar uma nova impressão."));
}
