#include "agent/RegistroTrabalhos.h"

#include "platform/ServicoImpressao.h"
#include "qz/QzLogFile.h"

#include <algorithm>
#include <chrono>
#include <utility>

namespace {

const QString kFechando = QStringLiteral("o agente está sendo fechado");

} // namespace

TRegistroTrabalhos::TRegistroTrabalhos(TGravar Gravar)
    : m_gravar([gravar = std::move(Gravar)](const QStringList &Linhas, bool Forcado, const std::function<bool()> &Ainda) {
          if (gravar && Ainda())
              gravar(Linhas, Forcado);
      })
{
}

TRegistroTrabalhos::TRegistroTrabalhos(TGravarNaVez Gravar) : m_gravar(std::move(Gravar)) {}

int TRegistroTrabalhos::ContarRecebimento(const QDateTime &Quando)
{
    const std::lock_guard<std::mutex> trava(m_trava);
    // The log stamps whole seconds.
    const QDateTime segundo = Quando.addMSecs(-Quando.time().msec());
    if (segundo != m_segundo) {
        m_segundo = segundo;
        m_noSegundo = 0;
    }
    return ++m_noSegundo;
}

TRegistroTrabalhos::TId TRegistroTrabalhos::Abrir(TRegistro Registro)
{
    const std::lock_guard<std::mutex> trava(m_trava);
    if (m_encerrando)
        return 0;
    const TId id = ++m_ultimo;
    m_registros.emplace(id, std::move(Registro));
    return id;
}

TRegistroTrabalhos::TId TRegistroTrabalhos::AbrirComando(const QString &Nome, const QDateTime &Recebido, int Ordem,
                                                         quint64 Pedido, bool Aguardando)
{
    TRegistro r;
    r.Nome = Nome;
    r.Recebido = Recebido;
    r.Ordem = Ordem;
    r.Pedido = Pedido;
    r.Estado = Aguardando ? TEstado::Aguardando : TEstado::EmAndamento;
    return Abrir(std::move(r));
}

TRegistroTrabalhos::TId TRegistroTrabalhos::AbrirTrabalho(const QString &Nome, bool Aguardando)
{
    TRegistro r;
    r.Nome = Nome;
    r.Estado = Aguardando ? TEstado::Aguardando : TEstado::EmAndamento;
    if (const TId id = Abrir(r))
        return id;
    // Due once the stop began (a kitchen order brought by the last poll, a button): it will never run.
    r.Estado = TEstado::Aguardando;
    r.Cortado = true;
    TLinhas linhas;
    {
        const std::lock_guard<std::mutex> trava(m_trava);
        Nomear(r, linhas);
    }
    Escrever(linhas, false);
    return 0;
}

TRegistroTrabalhos::TRegistro *TRegistroTrabalhos::Achar(TId Id)
{
    const auto it = m_registros.find(Id);
    return it != m_registros.end() ? &it->second : nullptr;
}

const TRegistroTrabalhos::TRegistro *TRegistroTrabalhos::Achar(TId Id) const
{
    const auto it = m_registros.find(Id);
    return it != m_registros.end() ? &it->second : nullptr;
}

bool TRegistroTrabalhos::Passar(TId Id, TEstado De, TEstado Para)
{
    const std::lock_guard<std::mutex> trava(m_trava);
    TRegistro *r = Achar(Id);
    if (!r)
        return true;
    if (r->Cortado)
        return false;
    if (r->Estado == De)
        r->Estado = Para;
    return true;
}

bool TRegistroTrabalhos::Iniciar(TId Id) { return Passar(Id, TEstado::Aguardando, TEstado::EmAndamento); }

void TRegistroTrabalhos::PedidoRespondido(TId Id)
{
    const std::lock_guard<std::mutex> trava(m_trava);
    TRegistro *r = Achar(Id);
    if (!r)
        return;
    // A forced end may ask for it still: its handler returned, its answer (the one the handler gave: 503 when the
    // stop cut it) not written yet.
    if (r->Pedido) {
        m_pedidosRespondidos[r->Pedido] = r->Cortado ? 503 : 200;
        while (m_pedidosRespondidos.size() > 64)
            m_pedidosRespondidos.erase(m_pedidosRespondidos.begin());
    }
    r->Pedido = 0;
    if (r->Estado == TEstado::Terminado && !r->Nomeado)
        m_registros.erase(Id);
}

void TRegistroTrabalhos::Unidades(TId Id, TUnidade Unidade, int Total, int Feitas)
{
    const std::lock_guard<std::mutex> trava(m_trava);
    if (TRegistro *r = Achar(Id)) {
        if (Feitas > r->Feitas)
            r->SemConfirmacao = r->DocumentoRespondido = false;
        r->Unidade = Unidade;
        r->Total = Total;
        r->Feitas = Feitas;
        r->Iniciadas = Feitas;
    }
}

void TRegistroTrabalhos::IniciarUnidade(TId Id)
{
    const std::lock_guard<std::mutex> trava(m_trava);
    if (TRegistro *r = Achar(Id))
        ++r->Iniciadas;
}

std::pair<int, int> TRegistroTrabalhos::UnidadeEmCurso(TId Id) const
{
    const std::lock_guard<std::mutex> trava(m_trava);
    const TRegistro *r = Achar(Id);
    return r ? std::make_pair(r->Iniciadas, r->Total) : std::make_pair(0, 0);
}

void TRegistroTrabalhos::UnidadeFeita(TId Id)
{
    const std::lock_guard<std::mutex> trava(m_trava);
    if (TRegistro *r = Achar(Id)) {
        ++r->Feitas;
        r->SemConfirmacao = r->DocumentoRespondido = false;
    }
}

void TRegistroTrabalhos::UnidadesFeitas(TId Id, int Feitas)
{
    const std::lock_guard<std::mutex> trava(m_trava);
    if (TRegistro *r = Achar(Id); r && Feitas > r->Feitas) {
        r->Feitas = Feitas;
        r->SemConfirmacao = r->DocumentoRespondido = false;
    }
}

void TRegistroTrabalhos::UnidadeIncerta(TId Id)
{
    const std::lock_guard<std::mutex> trava(m_trava);
    if (TRegistro *r = Achar(Id)) {
        ++r->Incertas;
        r->SemConfirmacao = r->DocumentoRespondido = false;
    }
}

void TRegistroTrabalhos::DocumentoEnviando(TId Id)
{
    const std::lock_guard<std::mutex> trava(m_trava);
    if (TRegistro *r = Achar(Id); r && r->Estado != TEstado::Terminado)
        r->Enviando = true;
}

void TRegistroTrabalhos::DocumentoEntregue(TId Id)
{
    const std::lock_guard<std::mutex> trava(m_trava);
    if (TRegistro *r = Achar(Id); r && r->Estado != TEstado::Terminado) {
        r->SemConfirmacao = true;
        r->Enviando = false;
    }
}

void TRegistroTrabalhos::DocumentoRespondido(TId Id)
{
    const std::lock_guard<std::mutex> trava(m_trava);
    if (TRegistro *r = Achar(Id); r && r->SemConfirmacao) {
        r->SemConfirmacao = false;
        r->DocumentoRespondido = true;
    }
}

void TRegistroTrabalhos::DocumentoEncerrado(TId Id)
{
    const std::lock_guard<std::mutex> trava(m_trava);
    if (TRegistro *r = Achar(Id))
        r->Enviando = false;
}

QString TRegistroTrabalhos::NaoRepetir(TId Id) const
{
    const std::lock_guard<std::mutex> trava(m_trava);
    const TRegistro *r = Achar(Id);
    if (!r || (r->Feitas == 0 && r->Incertas == 0 && !r->SemConfirmacao && !r->Impresso))
        return QString();
    return QStringLiteral("parte do trabalho pode já ter sido impressa e ele não é repetido, para não sair duas vezes")
        + ProgressoDe(*r);
}

QString TRegistroTrabalhos::Progresso(TId Id) const
{
    const std::lock_guard<std::mutex> trava(m_trava);
    const TRegistro *r = Achar(Id);
    return r ? ProgressoDe(*r) : QString();
}

void TRegistroTrabalhos::ImpressoNaVisualizacao(TId Id, bool SemConfirmacao)
{
    const std::lock_guard<std::mutex> trava(m_trava);
    if (TRegistro *r = Achar(Id)) {
        r->Impresso = true;
        r->ImpressoSemConfirmacao = SemConfirmacao;
        r->SemConfirmacao = SemConfirmacao;
        r->DocumentoRespondido = false;
    }
}

bool TRegistroTrabalhos::ImpressaoVisualizada(TId Id, bool *SemConfirmacao) const
{
    const std::lock_guard<std::mutex> trava(m_trava);
    const TRegistro *r = Achar(Id);
    if (SemConfirmacao)
        *SemConfirmacao = r && r->ImpressoSemConfirmacao;
    return r && r->Impresso;
}

TRegistroTrabalhos::TId TRegistroTrabalhos::DocumentoPreenchido(TId Id, const QString &Tipo)
{
    TLinhas linhas;
    {
        const std::lock_guard<std::mutex> trava(m_trava);
        TRegistro *r = Achar(Id);
        // One record per document: a job's second document gets one of its own, under the job's name.
        if (!r || r->Estado == TEstado::Documento || r->Estado == TEstado::Imprimindo || r->Estado == TEstado::Terminado) {
            TRegistro documento;
            if (r) {
                documento.Nome = r->Nome;
                documento.Recebido = r->Recebido;
                documento.Ordem = r->Ordem;
            }
            Id = ++m_ultimo;
            r = &m_registros.emplace(Id, std::move(documento)).first->second;
        }
        r->Estado = TEstado::Documento;
        r->TipoDocumento = Tipo;
        // Filled as the stop began: its print will never run.
        if (m_encerrando) {
            r->Cortado = true;
            Nomear(*r, linhas);
        }
    }
    Escrever(linhas, false);
    return Id;
}

bool TRegistroTrabalhos::ImprimindoDocumento(TId Id) { return Passar(Id, TEstado::Documento, TEstado::Imprimindo); }

TRegistroTrabalhos::TId TRegistroTrabalhos::Confirmando(TId Id, const QString &NotionId)
{
    const std::lock_guard<std::mutex> trava(m_trava);
    TRegistro *r = Achar(Id);
    if (!r || r->Estado == TEstado::Terminado) {
        Id = ++m_ultimo;
        r = &m_registros[Id];
    }
    r->Estado = TEstado::Confirmando;
    r->NotionId = NotionId;
    return Id;
}

bool TRegistroTrabalhos::Cortar(TId Id, bool SemConfirmacao)
{
    const std::lock_guard<std::mutex> trava(m_trava);
    TRegistro *r = Achar(Id);
    if (!m_encerrando || !r || r->Estado == TEstado::Terminado)
        return false;
    r->Cortado = true;
    r->SemConfirmacao = r->SemConfirmacao || SemConfirmacao;
    return true;
}

bool TRegistroTrabalhos::Cortado(TId Id) const
{
    const std::lock_guard<std::mutex> trava(m_trava);
    const TRegistro *r = Achar(Id);
    return r && r->Cortado;
}

void TRegistroTrabalhos::Terminar(TId Id)
{
    {
        const std::lock_guard<std::mutex> trava(m_trava);
        const TRegistro *r = Achar(Id);
        // Its document's print, or its order's acknowledgement, ends the record; kept again, it waits its turn.
        if (!r || r->Estado == TEstado::Aguardando || ((r->Estado == TEstado::Documento || r->Estado == TEstado::Confirmando) && !r->Cortado))
            return;
    }
    Concluir(Id);
}

void TRegistroTrabalhos::Concluir(TId Id)
{
    TLinhas linhas;
    {
        const std::lock_guard<std::mutex> trava(m_trava);
        TRegistro *r = Achar(Id);
        if (!r || r->Estado == TEstado::Terminado)
            return;
        if (r->Cortado)
            Nomear(*r, linhas);
        r->Estado = TEstado::Terminado;
        // Nothing more will be asked of it, but for its request's answer while that waits; a named one stays, so that
        // nothing names it twice.
        if (!r->Pedido && !r->Nomeado)
            m_registros.erase(Id);
    }
    Escrever(linhas, false);
}

bool TRegistroTrabalhos::Aguardar(TId Id)
{
    TLinhas linhas;
    {
        const std::lock_guard<std::mutex> trava(m_trava);
        TRegistro *r = Achar(Id);
        if (!r || r->Estado != TEstado::EmAndamento)
            return true;
        r->Estado = TEstado::Aguardando;
        if (!m_encerrando)
            return true;
        r->Cortado = true;
        Nomear(*r, linhas);
    }
    Escrever(linhas, false);
    return false;
}

void TRegistroTrabalhos::ConfirmacaoInterrompida(TId Id)
{
    TLinhas linhas;
    {
        const std::lock_guard<std::mutex> trava(m_trava);
        TRegistro *r = Achar(Id);
        if (!r || r->Estado != TEstado::Confirmando)
            return;
        Nomear(*r, linhas);
        r->Estado = TEstado::Terminado;
    }
    Escrever(linhas, false);
}

void TRegistroTrabalhos::IniciarEncerramento()
{
    TLinhas linhas;
    {
        const std::lock_guard<std::mutex> trava(m_trava);
        m_encerrando = true;
        for (auto &[id, r] : m_registros) {
            if (r.Estado == TEstado::Aguardando || r.Estado == TEstado::Documento) {
                r.Cortado = true;
                Nomear(r, linhas);
            }
        }
    }
    Escrever(linhas, false);
}

void TRegistroTrabalhos::FimForcado()
{
    QStringList textos;
    {
        std::unique_lock<std::mutex> trava(m_trava);
        m_encerrando = true;
        TLinhas linhas;
        for (auto &[id, r] : m_registros) {
            if (r.Estado != TEstado::Terminado && (r.Cortado || r.Enviando || r.DocumentoRespondido || !TudoFeito(r))) {
                Nomear(r, linhas, true);
                // Its request is answered as its line says, whatever the job does in the moments the process has left.
                r.Cortado = true;
            }
        }
        m_forcado = true;
        // Lines named before and not written yet: their writer gets a moment to end; one held longer (in a log that
        // does not take them) leaves them to this end, which writes them within its bound, or they are lost with the
        // process.
        const auto soNossas = [&] {
            return std::all_of(m_aEscrever.begin(), m_aEscrever.end(), [&](const auto &e) {
                return std::find(linhas.begin(), linhas.end(), e.first) != linhas.end();
            });
        };
        m_escritas.wait_for(trava, std::chrono::milliseconds(500), soNossas);
        // Their writer, should it get its turn after this, finds them gone.
        for (const auto &[linha, texto] : m_aEscrever)
            textos << texto;
        m_aEscrever.clear();
    }
    EscreverTextos(textos, true);
}

int TRegistroTrabalhos::StatusDoPedido(quint64 Pedido) const
{
    const std::lock_guard<std::mutex> trava(m_trava);
    if (Pedido == 0)
        return 503;
    for (const auto &[id, r] : m_registros) {
        if (r.Pedido == Pedido)
            return !r.Cortado && !r.Enviando && !r.DocumentoRespondido && TudoFeito(r) ? 200 : 503;
    }
    const auto respondido = m_pedidosRespondidos.find(Pedido);
    return respondido != m_pedidosRespondidos.end() ? respondido->second : 503;
}

bool TRegistroTrabalhos::TudoFeito(const TRegistro &r)
{
    if (r.Estado == TEstado::Terminado)
        return true;
    if (r.Estado != TEstado::EmAndamento || r.SemConfirmacao || r.Incertas > 0)
        return false;
    // A job whose last row or copy went did all its work, whether or not its routine has returned; so did one whose
    // work is a print a person sent from its preview.
    if (r.Unidade != TUnidade::Nenhuma)
        return r.Total > 0 && r.Feitas >= r.Total;
    return r.Impresso;
}

QString TRegistroTrabalhos::ProgressoDe(const TRegistro &r, bool Forcado)
{
    if (r.Unidade == TUnidade::Nenhuma || r.Total <= 0)
        return QString();
    QString texto = r.Unidade == TUnidade::Linhas
        ? QStringLiteral("; %1 de %2 linhas enviadas à impressora").arg(r.Feitas).arg(r.Total)
        : QStringLiteral("; %1 de %2 cópias impressas").arg(r.Feitas).arg(r.Total);
    if (const int incertas = r.Incertas + (r.SemConfirmacao || (Forcado && (r.Enviando || r.DocumentoRespondido)) ? 1 : 0); incertas > 0)
        texto += QStringLiteral(" e %1 sem confirmação").arg(incertas);
    return texto;
}

QString TRegistroTrabalhos::LinhaDe(const TRegistro &r, bool Forcado)
{
    if (r.Estado == TEstado::Confirmando) {
        return QStringLiteral("Comanda %1 impressa, mas a confirmação da impressão ao webhook foi interrompida com o "
                              "fechamento do agente: ela pode ser impressa de novo no próximo início")
            .arg(r.NotionId);
    }
    // At a forced end a document going out may still go whole, and one answered not yet counted may have printed.
    const bool enviando = Forcado && (r.Enviando || r.DocumentoRespondido) && !r.SemConfirmacao;
    if (r.Estado == TEstado::Terminado || (!r.Cortado && !enviando && TudoFeito(r)))
        return QString();
    // Which command: the stamp of its "Recebendo comando..." entry, and which of that second's it was.
    QString nome = r.Nome;
    if (r.Recebido.isValid()) {
        nome += QStringLiteral(" recebido em ") + TQzLogFile::Stamp(r.Recebido);
        if (r.Ordem > 1)
            nome += QStringLiteral(" (o %1º naquele segundo)").arg(r.Ordem);
    }
    const bool documento = r.Estado == TEstado::Documento || r.Estado == TEstado::Imprimindo;
    if (documento) {
        const QString dono = nome.isEmpty() ? QString() : QStringLiteral(" do ") + nome.at(0).toLower() + nome.mid(1);
        nome = QStringLiteral("Documento ") + r.TipoDocumento + dono;
    }
    if (r.SemConfirmacao || r.Incertas > 0) {
        return nome + QStringLiteral(" não confirmado: ") + kFechando + QStringLiteral("; o ") + TextoSemConfirmacao()
            + QStringLiteral(": ele pode ter sido impresso") + ProgressoDe(r, Forcado);
    }
    // A document the print service had answered, and the job not counted yet: the answer may have been that it took it.
    if (enviando && r.DocumentoRespondido && !r.Enviando) {
        return nome + QStringLiteral(" não confirmado: ") + kFechando + QStringLiteral("; o serviço de impressão (CUPS) já "
                                                                                       "tinha respondido ao documento "
                                                                                       "quando o agente foi encerrado à "
                                                                                       "força: ele pode ter sido impresso")
            + ProgressoDe(r, Forcado);
    }
    // Ended by force while a document went out: it may have gone whole before the end.
    if (enviando) {
        return nome + QStringLiteral(" não confirmado: ") + kFechando + QStringLiteral("; o agente foi encerrado à força "
                                                                                       "enquanto enviava o documento ao "
                                                                                       "serviço de impressão (CUPS): ele "
                                                                                       "pode ter sido impresso")
            + ProgressoDe(r, Forcado);
    }
    if (documento)
        return nome + QStringLiteral(" não impresso: ") + kFechando;
    return nome + QStringLiteral(" não executado: ") + kFechando + ProgressoDe(r);
}

void TRegistroTrabalhos::Nomear(TRegistro &r, TLinhas &Linhas, bool Forcado)
{
    // Once the process is ended by force, what it named is all there is.
    if (r.Nomeado || m_forcado)
        return;
    r.Nomeado = true;
    if (const QString linha = LinhaDe(r, Forcado); !linha.isEmpty()) {
        m_aEscrever.emplace(++m_ultimaLinha, linha);
        Linhas.push_back(m_ultimaLinha);
    }
}

void TRegistroTrabalhos::Escrever(const TLinhas &Linhas, bool Forcado)
{
    if (Linhas.empty())
        return;
    // Those the forced end took over meanwhile are its own to write.
    QStringList textos;
    TLinhas minhas;
    {
        const std::lock_guard<std::mutex> trava(m_trava);
        for (const quint64 linha : Linhas) {
            if (const auto it = m_aEscrever.find(linha); it != m_aEscrever.end()) {
                textos << it->second;
                minhas.push_back(linha);
            }
        }
    }
    // Still theirs when the writer has its turn, unless the forced end took them over while it was held (it takes
    // all it finds at once).
    const auto ainda = [&] {
        const std::lock_guard<std::mutex> trava(m_trava);
        return std::all_of(minhas.begin(), minhas.end(), [&](quint64 l) { return m_aEscrever.count(l) > 0; });
    };
    EscreverTextos(textos, Forcado, ainda);
    {
        const std::lock_guard<std::mutex> trava(m_trava);
        for (const quint64 linha : Linhas)
            m_aEscrever.erase(linha);
    }
    m_escritas.notify_all();
}

void TRegistroTrabalhos::EscreverTextos(const QStringList &Textos, bool Forcado, const std::function<bool()> &Ainda) const
{
    if (Textos.isEmpty() || !m_gravar)
        return;
    try {
        m_gravar(Textos, Forcado, Ainda ? Ainda : std::function<bool()>([] { return true; }));
    } catch (...) {
    }
}
