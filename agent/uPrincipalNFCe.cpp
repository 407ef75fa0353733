#include "agent/uPrincipal.h"

#include "danfce/PdvDANFCeBandFr.h"
#include "danfce/PdvDANFCeBandFrA4.h"
#include "nfe/PdvNFe.h"
#include "nfe/PdvNFeNotasFiscais.h"
#include "platform/LinkFetch.h"
#include "platform/PdvException.h"
#include "platform/PdvInteiro.h"
#include "platform/ServicoImpressao.h"
#include "platform/SinalEncerramento.h"
#include "qz/QzDialogs.h"
#include "qz/QzRadioDlg.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QThread>

#include <algorithm>
#include <exception>
#include <optional>

// The NF-e component and the receipt components the window prints NFC-e receipts through, with the settings
// the window's form gives them. Declared in this order so that the receipt components go first; either side
// of the link clears the other when it goes, so the order is only tidiness.
struct TWqPrincipal::TComponentesNFCe
{
    TPdvNFe PdvNFe;
    TPdvNFeDANFCeBand PdvNFeDANFCeBand;
    TPdvNFeDANFCeBandA4 PdvNFeDANFCeBandA4;

    TComponentesNFCe()
    {
        TConfiguracoesNFe &cfg = PdvNFe.Configuracoes();
        cfg.Geral.ModeloDF = moNFCe;
        cfg.Geral.VersaoQRCode = veqr000;
        cfg.WebServices.UF = QStringLiteral("RO");
        cfg.WebServices.Visualizar = false;

        TPdvNFeDANFCeBand &bobina = PdvNFeDANFCeBand;
        bobina.LarguraBobina = 300;
        bobina.MargemSuperior = 0.8;
        bobina.MargemInferior = 0.8;
        bobina.MargemEsquerda = 0.6;
        bobina.MargemDireita = 3.0;
        // A roll receipt is as long as its content: a fixed 400 mm page would feed about 30 cm of blank
        // paper after a short sale on a printer whose driver does not trim the page end.
        bobina.FormularioContinuo = true;
        ConfigurarComoOFormulario(bobina);
        bobina.TamanhoLogoHeight = 0;
        bobina.TamanhoLogoWidth = 0;
        bobina.FonteLinhaItem().Name = QStringLiteral("Lucida Console");
        bobina.FonteLinhaItem().SetPixelSize(9);

        TPdvNFeDANFCeBandA4 &a4 = PdvNFeDANFCeBandA4;
        a4.MargemSuperior = 10;
        a4.MargemInferior = 10;
        a4.MargemEsquerda = 15;
        a4.MargemDireita = 10;
        ConfigurarComoOFormulario(a4);
    }

    // What the two receipt components share in the form: no generation type until a job sets one, item
    // quantities and unit prices with two decimals, the logo stretched to the layout's frame.
    static void ConfigurarComoOFormulario(TPdvNFeDANFCEClass &danfce)
    {
        danfce.setTipoDANFE(tiSemGeracao);
        TCasasDecimais &casas = danfce.CasasDecimais();
        casas.Formato = tdetInteger;
        casas.setqCom(2);
        casas.setvUnCom(2);
        casas.MaskqCom = QStringLiteral(",0.00");
        casas.MaskvUnCom = QStringLiteral(",0.00");
        TExpandeLogoMarcaConfig &logo = danfce.ExpandeLogoMarcaConfig();
        logo.Altura = 0;
        logo.Esquerda = 0;
        logo.Topo = 0;
        logo.Largura = 0;
        logo.Dimensionar = false;
        logo.Esticar = true;
    }
};

namespace {

// The roll receipt's footer texts of the agent itself.
const QString SiteAgente = QStringLiteral("www.velnori.com.br");
const QString EmailAgente = QStringLiteral("suporte@velnori.com.br");

const QString SemImpressora = QStringLiteral("There is no default printer currently selected");
const QString NaoExisteImpressora = QStringLiteral("Não existe impressora instalada, por favor instale uma impressora.");

// The margin settings are texts; one that is not a whole number counts as 2 millimetres.
int Margem(const QString &texto)
{
    return StrToIntDef(texto, 2);
}

bool LogoExiste(const QString &caminho)
{
    return !caminho.isEmpty() && QFileInfo(caminho).isFile();
}

QString MensagemDoErro(const std::exception &e)
{
    return QString::fromUtf8(e.what());
}

} // namespace

void TWqPrincipal::CriarComponentesNFCe()
{
    m_nfce = std::make_shared<TComponentesNFCe>();
    PdvNFe = &m_nfce->PdvNFe;
    PdvNFeDANFCeBand = &m_nfce->PdvNFeDANFCeBand;
    PdvNFeDANFCeBandA4 = &m_nfce->PdvNFeDANFCeBandA4;
}

void TWqPrincipal::ImprimirNFCe(const QString &XML, const QString &NomeSistema, const QString &Usuario,
                                const QString &Tipo, const QString &QtdImpressao)
{
    Q_UNUSED(Tipo);
    // Every other command waits while the copies print: a count no sale needs (a mistyped field) would keep
    // them waiting for hours, so it is refused before anything is fetched.
    const int copias = StrToIntDef(QtdImpressao, 1);
    if (copias > MaxCopiasNFCe)
        throw Exception(QStringLiteral("Quantidade de cópias acima do limite de %1: %2").arg(MaxCopiasNFCe).arg(copias));
    // Commands that arrive meanwhile wait for the whole job, fetch included: the link is fetched while the
    // window keeps answering, and nothing runs inside a receipt.
    const TTrabalhoEmAndamento trabalho(*this);
    // The copies are counted on the command's record, and each copy's lines read it ("via <n> de <N>"); run
    // outside any record, the job keeps one of its own.
    std::optional<TTrabalhoRegistrado> proprio;
    if (!TrabalhoAtual())
        proprio.emplace(*this, Registro().AbrirComando(QStringLiteral("Comando XML ") + XML, QDateTime(), 0, 0, false));
    const TRegistroTrabalhos::TId registro = TrabalhoAtual();
    LinkFetch::Options opcoes;
    opcoes.MaxAttempts = MaxTentativasNFCe;
    opcoes.PauseMs = PausaTentativaNFCeMs;
    opcoes.AllAttemptsMs = TempoMaximoTentativasNFCeMs;
    // The client's defaults: no connect limit of our own and no limit on silence. The whole exchange of an
    // attempt stays bounded (LinkFetch's overall limit), so a server that never finishes cannot hold the
    // agent for good.
    opcoes.ConnectTimeoutMs = 0;
    opcoes.ReadTimeoutMs = 0;
    opcoes.FailurePrefix = QStringLiteral("Erro ao consultar nfce: ");
    opcoes.OnClosing = [this] { MarcarTrabalhoCortado(); };
    // A copy printed, or one the print service may have taken, is not printed again by a new fetch.
    opcoes.NoFurtherAttempt = [this, registro] { return Registro().NaoRepetir(registro); };
    LinkFetch::FetchLink(
        XML, opcoes, [this](const QString &msg) { GravarLog(msg); },
        [&](const QByteArray &resposta, const QString &) {
            TNotasFiscais &notas = PdvNFe->NotasFiscais();
            notas.Clear();
            QByteArray bytes = resposta;
            QBuffer stream(&bytes);
            stream.open(QIODevice::ReadOnly);
            notas.LoadFromStream(stream);
            // An answer without any invoice (an error page served with success) is a failed attempt, not a
            // receipt that fails later on an empty collection.
            if (notas.Count() == 0)
                throw Exception(QStringLiteral("A resposta não contém nenhuma NF-e"));

            GravarLog(QStringLiteral("QtdImpressao: ") + QtdImpressao);
            Registro().Unidades(registro, TRegistroTrabalhos::TUnidade::Copias, std::max(0, copias));
            for (int i = 0; i < copias; ++i) {
                QCoreApplication::processEvents();
                QThread::yieldCurrentThread();
                // The stop ends the copies between one and the next, as it ends label rows: the line says how many
                // came out.
                if (EncerramentoIniciado()) {
                    MarcarTrabalhoCortado();
                    return;
                }
                Registro().IniciarUnidade(registro);
                // Read anew for each copy: the settings may change while a copy prints.
                Wq01_ImprimirDANFCe(NomeSistema, Usuario, Configuracoes.Impressora(), Configuracoes.CaminhoLogotipo,
                                    QStringLiteral("Detalhada"));
            }
        });
}

void TWqPrincipal::Wq01_ImprimirDANFCe(const QString &NomeSistema, const QString &NomeUsuario,
                                       const QString &NomeImpressora, const QString &CaminhoLogoMarca,
                                       const QString &Tipo)
{
    Q_UNUSED(Tipo);
    QCoreApplication::processEvents();
    TQzRadioDlg escolha;

    TPdvNFeDANFCeBand &bobina = *PdvNFeDANFCeBand;
    bobina.setPdvNFe(PdvNFe);
    bobina.Sistema = NomeSistema;
    bobina.Usuario = NomeUsuario;
    if (LogoExiste(CaminhoLogoMarca)) {
        bobina.TamanhoLogoHeight = 100;
        bobina.TamanhoLogoWidth = 506;
        bobina.Logo = CaminhoLogoMarca;
    }
    bobina.ImprimeDescAcrescItem = true;
    bobina.setTipoDANFE(tiNFCe);
    bobina.MargemEsquerda = Margem(Configuracoes.MargemEsquerda);
    bobina.MargemDireita = Margem(Configuracoes.MargemDireita);
    bobina.Cancelada = false;
    bobina.ViaConsumidor = true;

    escolha.setItems({QStringLiteral("DANFCe Resumido"), QStringLiteral("DANFCe Detalhado"),
                      QStringLiteral("DANFCe Detalhado em papel A4"), QStringLiteral("Não imprimir")});
    escolha.setItemIndex(1);

    if (!NomeSistema.isEmpty()) {
        // The calling system waits for no one: the error is shown and the copy ends, without a new fetch.
        QCoreApplication::processEvents();
        // The box alone would leave no trace where nobody watches the screen.
        try {
            ImprimirOpcaoDANFCe(1, NomeSistema, NomeUsuario, NomeImpressora, CaminhoLogoMarca);
            QCoreApplication::processEvents();
        } catch (const EEncerramento &e) {
            // Given up for the stop: the copy is left undone, and the job names it.
            MarcarTrabalhoCortado(e);
        } catch (const std::exception &e) {
            RegistrarFalhaNFCe(e);
            if (!Opcoes.SemTela)
                MostrarErro(QStringLiteral("Ocorreu o seguinte erro: ") + MensagemDoErro(e));
            QCoreApplication::processEvents();
        }
        return;
    }

    // Nobody could answer the question: the copy ends as a cancelled one does, without a new fetch.
    if (Opcoes.SemTela) {
        RegistrarSemTela(NomeNFCe() + QStringLiteral(", ") + ViaNFCe(),
                         QStringLiteral("sem \"SistemaVersao\" o agente perguntaria qual DANFCe imprimir (resumido, "
                                        "detalhado, A4 ou nenhum), mas está sem tela"));
        return;
    }
    // Closed by the stop rather than answered, the question leaves this copy unprinted.
    if (!escolha.Execute()) {
        MarcarTrabalhoCortado();
        return;
    }
    try {
        ImprimirOpcaoDANFCe(escolha.ItemIndex(), NomeSistema, NomeUsuario, NomeImpressora, CaminhoLogoMarca);
    } catch (const EEncerramento &e) {
        MarcarTrabalhoCortado(e);
    } catch (const std::exception &e) {
        RegistrarFalhaNFCe(e);
        const QString mensagem = MensagemDoErro(e);
        if (mensagem == SemImpressora)
            RaiseMessage(NaoExisteImpressora);
        RaiseMessage(QStringLiteral("Ocorreu o seguinte erro: ") + mensagem);
    }
}

QString TWqPrincipal::NomeNFCe() const
{
    const TNotasFiscais &notas = PdvNFe->NotasFiscais();
    const QString chave = notas.Count() > 0 ? notas.Items(0)->NumID() : QString();
    return chave.isEmpty() ? QStringLiteral("NFC-e") : QStringLiteral("NFC-e ") + chave;
}

QString TWqPrincipal::ViaNFCe() const
{
    const auto [via, vias] = Registro().UnidadeEmCurso(TrabalhoAtual());
    return QStringLiteral("via %1 de %2").arg(via).arg(vias);
}

void TWqPrincipal::RegistrarFalhaNFCe(const std::exception &Erro)
{
    // A copy the print service took whole and never confirmed may have printed: counted apart.
    if (dynamic_cast<const EImpressaoSemConfirmacao *>(&Erro))
        Registro().UnidadeIncerta(TrabalhoAtual());
    const QString mensagem = MensagemDoErro(Erro);
    // The print layer's English words for a machine without printers, as the dialog case says them.
    const QString motivo = mensagem == SemImpressora ? NaoExisteImpressora : mensagem;
    msglog(QStringLiteral("Erro ao imprimir ") + NomeNFCe() + QStringLiteral(": ") + motivo);
}

void TWqPrincipal::ImprimirOpcaoDANFCe(int Opcao, const QString &NomeSistema, const QString &NomeUsuario,
                                       const QString &NomeImpressora, const QString &CaminhoLogoMarca)
{
    TPdvNFeDANFCeBand &bobina = *PdvNFeDANFCeBand;
    // Written as the copy goes to the receipt component: a job cut short shows how many copies were sent.
    const auto registrarVia = [this] { msglog(QStringLiteral("Imprimindo ") + NomeNFCe() + QStringLiteral(": ") + ViaNFCe()); };
    // A copy printed counts; one whose preview the stop closed (or never let open) before a print was sent from it
    // printed nothing: the copy is left undone (closed by a person, it is neither).
    const auto visualizada = [this](const TPdvDFeReport &danfe) {
        if (!danfe.MostraPreview || danfe.ImpressoNaVisualizacao)
            Registro().UnidadeFeita(TrabalhoAtual());
        else
            MarcarTrabalhoCortado();
    };
    switch (Opcao) {
    case 0:
        // Preview and printer as the last detailed print left them.
        QCoreApplication::processEvents();
        PdvNFe->setDANFE(&bobina);
        registrarVia();
        bobina.ImprimirDANFEResumido();
        visualizada(bobina);
        return;
    case 1: {
        // The preview would wait for somebody who is not there; the component is left as it was.
        if (NomeImpressora.isEmpty() && Opcoes.SemTela) {
            RegistrarSemTela(NomeNFCe() + QStringLiteral(", ") + ViaNFCe());
            return;
        }
        if (!NomeImpressora.isEmpty()) {
            bobina.MostraPreview = false;
            bobina.Impressora = NomeImpressora;
        } else {
            bobina.MostraPreview = true;
        }
        PdvNFe->setDANFE(&bobina);
        if (LogoExiste(CaminhoLogoMarca)) {
            bobina.TamanhoLogoHeight = 100;
            bobina.TamanhoLogoWidth = 506;
            bobina.ImprimeNomeFantasia = false;
        } else {
            bobina.ImprimeNomeFantasia = true;
        }
        bobina.ImprimeQRCodeLateral = true;
        bobina.ImprimeDescAcrescItem = false;
        bobina.ImprimeItens = true;
        bobina.Site = SiteAgente;
        bobina.Email = EmailAgente;
        bobina.FonteTributos = QStringLiteral("IBPT");
        bobina.ImprimeCodigoEan = true;
        bobina.setImprimeEmUmaLinha(false);
        registrarVia();
        bobina.ImprimirDANFE();
        visualizada(bobina);
        return;
    }
    case 2: {
        TPdvNFeDANFCeBandA4 &a4 = *PdvNFeDANFCeBandA4;
        const int margemEsquerda = Margem(Configuracoes.MargemEsquerda);
        const int margemDireita = Margem(Configuracoes.MargemDireita);
        a4.setPdvNFe(PdvNFe);
        a4.Sistema = NomeSistema;
        a4.Usuario = NomeUsuario;
        a4.MargemEsquerda = margemEsquerda;
        a4.MargemDireita = margemDireita;
        if (LogoExiste(CaminhoLogoMarca))
            a4.Logo = CaminhoLogoMarca;
        a4.ImprimeDescAcrescItem = true;
        a4.setTipoDANFE(tiNFCe);
        a4.Cancelada = false;
        a4.ViaConsumidor = true;
        PdvNFe->setDANFE(&a4);
        // An empty printer name leaves preview and printer as they were.
        if (!NomeImpressora.isEmpty()) {
            a4.MostraPreview = false;
            a4.Impressora = NomeImpressora;
        }
        registrarVia();
        PdvNFe->NotasFiscais().Imprimir();
        visualizada(a4);
        return;
    }
    default:
        return;
    }
}
