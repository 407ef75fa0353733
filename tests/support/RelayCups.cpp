/*
 * Relays connections between clients and the CUPS scheduler, for tests. It listens on a loopback
 * TCP port or a Unix socket, opens one scheduler connection per accepted client, and moves bytes
 * both ways on a single poll thread (Executar). Each request is parsed just far enough to learn
 * its method and path and, for a POST with a body, the IPP operation from the body's first four
 * bytes. The rule m_regra then either passes the request on or holds it. A held request loses its
 * scheduler connection and its body is dropped, while counters record what passed, was held or was
 * cut off.
 */
#include "support/RelayCups.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>

#include <cerrno>
#include <cstring>
#include <algorithm>
#include <chrono>
#include <list>
#include <vector>

#include <fcntl.h>

#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// An HTTP request body as it passes, by its length or chunk by chunk: where it ends, and its first bytes
// (unchunked) for the IPP operation.
struct TCorpo
{
    // When set, the body ends at the zero-size chunk; otherwise Resta starts as Content-Length and
    // the body ends when it reaches zero.
    bool Chunked = false;
    qint64 Resta = 0; // bytes left: of the body, or of the current chunk
    // Chunk parser state: Tamanho reads the hex size line, Dados passes chunk bytes, FimDoPedaco
    // waits for the line break after the data, and Trailer skips trailer lines until a blank one.
    enum { Tamanho, Dados, FimDoPedaco, Trailer } Fase = Tamanho;
    // Holds the partial line being read, kept across calls because a line may be split between
    // reads.
    QByteArray Linha;
    // Up to the first four body bytes, with chunk framing excluded; in IPP these are the version
    // and the operation id.
    QByteArray Inicio;
    bool Fim = false;
    qint64 Lidos = 0; // bytes of the body read so far, as they came

    void Guardar(const char *p, qint64 n)
    {
        // Never grows past 4 bytes, however large n is.
        if (Inicio.size() < 4)
            Inicio.append(p, int(std::min<qint64>(n, 4 - Inicio.size())));
    }

    // How many of the n bytes belong to the body (all, unless it ended among them).
    qint64 Consumir(const char *p, qint64 n)
    {
        const qint64 k = ConsumirSemContar(p, n);
        Lidos += k;
        return k;
    }

    // Stops at the body's end, so any remaining bytes (such as a pipelined next request) are left
    // to the caller.
    qint64 ConsumirSemContar(const char *p, qint64 n)
    {
        qint64 i = 0;
        if (!Chunked) {
            // Example: with Resta 10 and n 25, it consumes 10, sets Fim and leaves 15 bytes.
            const qint64 k = std::min(Resta, n);
            Guardar(p, k);
            Resta -= k;
            Fim = Resta == 0;
            return k;
        }
        while (i < n && !Fim) {
            if (Fase == Dados) {
                const qint64 k = std::min(Resta, n - i);
                Guardar(p + i, k);
                i += k;
                Resta -= k;
                if (Resta == 0)
                    Fase = FimDoPedaco;
                continue;
            }
            // Outside Dados, bytes are gathered into Linha up to a newline, and trimmed later
            // removes the CR.
            const char c = p[i++];
            if (c != '\n') {
                Linha += c;
                continue;
            }
            const QByteArray linha = Linha.trimmed();
            Linha.clear();
            if (Fase == Tamanho) {
                // Chunk extensions after ';' are ignored, so "1a;x=y" gives 26. A size of 0, or
                // text that is not hex, leads to the trailer.
                Resta = linha.split(';').first().toLongLong(nullptr, 16);
                Fase = Resta > 0 ? Dados : Trailer;
            } else if (Fase == FimDoPedaco) {
                // The line after a chunk's data is its closing line break; its content is not
                // checked.
                Fase = Tamanho;
            } else if (linha.isEmpty()) {
                // Trailer lines are skipped, and the first empty one ends the body.
                Fim = true;
            }
        }
        return i;
    }
};

// An address starting with '/' is a Unix socket path; anything else is host:port split at the last
// colon, as in "localhost:631". Returns a connected descriptor, or -1.
int ConectarAgendador(const QString &agendador)
{
    if (agendador.startsWith(QLatin1Char('/'))) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        // A path longer than sun_path is cut short; the zeroed struct keeps it terminated.
        std::strncpy(a.sun_path, agendador.toLocal8Bit().constData(), sizeof a.sun_path - 1);
        if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0)
            return fd;
        if (fd >= 0)
            ::close(fd);
        return -1;
    }
    const int dois = int(agendador.lastIndexOf(QLatin1Char(':')));
    const QByteArray host = agendador.left(dois).toUtf8();
    const QByteArray porta = agendador.mid(dois + 1).toUtf8();
    addrinfo dica{};
    dica.ai_socktype = SOCK_STREAM;
    addrinfo *lista = nullptr;
    if (::getaddrinfo(host.constData(), porta.constData(), &dica, &lista) != 0)
        return -1;
    int fd = -1;
    // Tries each resolved address in turn until one connects.
    for (addrinfo *a = lista; a && fd < 0; a = a->ai_next) {
        fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
        if (fd >= 0 && ::connect(fd, a->ai_addr, a->ai_addrlen) != 0) {
            ::close(fd);
            fd = -1;
        }
    }
    ::freeaddrinfo(lista);
    return fd;
}

// Sends all n bytes, resuming after partial sends and retrying on EINTR. MSG_NOSIGNAL turns a
// closed peer into an error instead of SIGPIPE. Returns false on any other error or a send of zero
// bytes.
bool EnviarTudo(int fd, const char *p, qint64 n)
{
    while (n > 0) {
        const ssize_t k = ::send(fd, p, size_t(n), MSG_NOSIGNAL);
        if (k < 0 && errno == EINTR)
            continue;
        if (k <= 0)
            return false;
        p += k;
        n -= k;
    }
    return true;
}

} // namespace

// One client's connection and its own connection to the scheduler.
struct RelayCups::TEstado
{
    int Cliente = -1;
    int Agendador = -1;
    // Once set it is never cleared, so the connection stays held until it closes.
    bool Segurado = false;
    // Cabecalho collects a request head, Decidindo keeps a POST body back until its operation is
    // known, and Corpo forwards or drops the body.
    enum { Cabecalho, Decidindo, Corpo } Fase = Cabecalho;
    QByteArray Pendente; // a request's head not yet complete, or a POST's body bytes until its operation is known
    TPedido Pedido;
    TCorpo Resto;
    // When the body of the request under way began to pass.
    qint64 CorpoDesde = 0;
    // The scheduler's answer to the request under way has not begun: what it sent of a head so far.
    bool AntesDaResposta = false;
    QByteArray CabecalhoDaResposta;

    // Owns both descriptors; they are closed when Executar removes the connection from its list.
    ~TEstado()
    {
        for (int fd : {Cliente, Agendador})
            if (fd >= 0)
                ::close(fd);
    }

    // Buffered body bytes are discarded so they are never forwarded later.
    void Segurar(RelayCups &r)
    {
        Segurado = true;
        ++r.m_segurados;
        Pendente.clear();
        // The scheduler's side of it is done with: nothing it says reaches the client any more.
        if (Agendador >= 0)
            ::close(Agendador);
        Agendador = -1;
    }

    // The request as known so far is held, or passed on with `bytes`. False when the scheduler's side is gone.
    bool Decidir(RelayCups &r, const QByteArray &bytes)
    {
        // True from the rule means hold. A passing request is counted, and the time marks when its
        // body began for m_corposPassados.
        if (r.m_regra(Pedido)) {
            Segurar(r);
            return true;
        }
        ++r.m_passados;
        CorpoDesde = QDateTime::currentMSecsSinceEpoch();
        return EnviarTudo(Agendador, bytes.constData(), bytes.size());
    }

    // The scheduler's bytes without its interim answers ("HTTP/1.1 100 Continue" and the blank line after it), which
    // come before the answer to a request and never within one.
    QByteArray SemContinue(QByteArray dados)
    {
        // Bytes gather until a blank line. A 1xx head is dropped and what follows is parsed again,
        // so "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK..." yields the 200 answer. The first
        // other head is returned with whatever follows, and later bytes pass unchanged.
        while (AntesDaResposta && !dados.isEmpty()) {
            CabecalhoDaResposta += dados;
            dados.clear();
            const qsizetype fim = CabecalhoDaResposta.indexOf("\r\n\r\n");
            if (fim < 0)
                break;
            if (CabecalhoDaResposta.startsWith("HTTP/1.1 1") || CabecalhoDaResposta.startsWith("HTTP/1.0 1")) {
                dados = CabecalhoDaResposta.mid(fim + 4);
            } else {
                AntesDaResposta = false;
                dados = CabecalhoDaResposta;
            }
            CabecalhoDaResposta.clear();
        }
        return dados;
    }

    // A held request's body is dropped as it comes; its end is counted.
    void DescartarSegurado(RelayCups &r, const QByteArray &dados)
    {
        // After Fim, further bytes are ignored, so the whole-body count rises at most once per
        // request.
        if (Resto.Fim || dados.isEmpty())
            return;
        Resto.Consumir(dados.constData(), dados.size());
        if (Resto.Fim)
            ++r.m_seguradosInteiros;
    }

    // A held request's connection is to be closed now (Desligar).
    bool Desligar(const RelayCups &r) const
    {
        if (!Segurado || !r.m_desligar)
            return false;
        const qint64 apos = r.m_desligarApos;
        // A negative m_desligarApos means after the whole body; otherwise after that many body
        // bytes, so 100 closes once Lidos reaches 100.
        return apos < 0 ? Resto.Fim : Resto.Lidos >= apos;
    }

    // At most how many of the client's bytes to read next: with Desligar after some bytes, none past them of a body
    // that may be held.
    size_t LerNoMaximo(const RelayCups &r, size_t maximo) const
    {
        const qint64 apos = r.m_desligarApos;
        if (!r.m_desligar || apos < 0 || (Fase != Decidindo && !Segurado))
            return maximo;
        // Example: apos 100, Lidos 60 and maximo 65536 give 40, so the read stops at the limit.
        // The floor of 1 avoids a zero-byte read, which recv would report like a close.
        return size_t(std::clamp<qint64>(apos - Resto.Lidos, 1, qint64(maximo)));
    }

    // The client's bytes: passed through request by request until one is held. False when the connection ends.
    bool DoCliente(RelayCups &r, QByteArray dados)
    {
        if (Segurado) {
            DescartarSegurado(r, dados);
            return true;
        }
        // One read may carry a head, a body and the start of the next request. The loop stops once
        // a request is held.
        while (!dados.isEmpty() && !Segurado) {
            if (Fase == Cabecalho) {
                Pendente += dados;
                dados.clear();
                const qsizetype fim = Pendente.indexOf("\r\n\r\n");
                if (fim < 0)
                    return true;
                const QByteArray cabecalho = Pendente.left(fim + 4);
                dados = Pendente.mid(fim + 4);
                Pendente.clear();
                const QList<QByteArray> linhas = cabecalho.split('\n');
                const QList<QByteArray> inicio = linhas.first().trimmed().split(' ');
                // Operacao -1 means unknown; only a POST body sets it.
                Pedido = {QString::fromLatin1(inicio.value(0)), QString::fromLatin1(inicio.value(1)), -1};
                Resto = TCorpo();
                // A new request restarts the answer tracking, so SemContinue drops 1xx heads that
                // come before its answer.
                AntesDaResposta = true;
                CabecalhoDaResposta.clear();
                bool continuar = false;
                for (const QByteArray &l : linhas) {
                    // Names and values are compared in lower case. Content-Length or chunked
                    // decides how TCorpo finds the body's end.
                    const QByteArray nome = l.left(l.indexOf(':')).trimmed().toLower();
                    const QByteArray valor = l.mid(l.indexOf(':') + 1).trimmed().toLower();
                    if (nome == "content-length")
                        Resto.Resta = valor.toLongLong();
                    else if (nome == "transfer-encoding" && valor.contains("chunked"))
                        Resto.Chunked = true;
                    else if (nome == "expect" && valor.contains("100-continue"))
                        continuar = true;
                }
                // Here the relay sends its own 100 Continue to the client as soon as the head is
                // read.
                if (continuar && r.m_continueAoCabecalho) {
                    static constexpr char kContinue[] = "HTTP/1.1 100 Continue\r\n\r\n";
                    if (!EnviarTudo(Cliente, kContinue, qint64(sizeof kContinue - 1)))
                        return false;
                }
                const bool temCorpo = Resto.Chunked || Resto.Resta > 0;
                if (Pedido.Metodo == QLatin1String("POST") && temCorpo) {
                    // Its head goes on at once (libcups waits for the scheduler's "100 Continue" before the
                    // body); the body waits until its operation is known.
                    if (!EnviarTudo(Agendador, cabecalho.constData(), cabecalho.size()))
                        return false;
                    // Body bytes now collect in Pendente until four have arrived, so the rule sees
                    // the operation before any body byte is sent.
                    Fase = Decidindo;
                    continue;
                }
                if (!Decidir(r, cabecalho))
                    return false;
                // A non-POST request, or a POST without a body, is decided on its head alone, with
                // operation -1.
                Fase = temCorpo ? Corpo : Cabecalho;
                continue;
            }
            // k stops at the body's end, so bytes of a following request stay in dados for the
            // next pass.
            const qint64 k = Resto.Consumir(dados.constData(), dados.size());
            if (Fase == Decidindo) {
                Pendente += dados.left(k);
                // A body shorter than four bytes is decided when it ends, with the operation still
                // -1.
                if (Resto.Inicio.size() >= 4 || Resto.Fim) {
                    if (Resto.Inicio.size() >= 4)
                        Pedido.Operacao = (uchar(Resto.Inicio[2]) << 8) | uchar(Resto.Inicio[3]);
                    if (!Decidir(r, Pendente))
                        return false;
                    Pendente.clear();
                    Fase = Corpo;
                    // Held: the rest of its body is dropped as it comes (DescartarSegurado).
                    if (Segurado) {
                        // A held body that has already ended is counted here, because
                        // DescartarSegurado will see nothing more of it.
                        if (Resto.Fim)
                            ++r.m_seguradosInteiros;
                        return true;
                    }
                }
            } else if (!EnviarTudo(Agendador, dados.constData(), k)) {
                return false;
            }
            // Each fully passed body with a known operation is logged, with its start and end
            // times, under m_trava.
            if (Resto.Fim && Fase == Corpo) {
                if (Pedido.Operacao >= 0) {
                    const std::lock_guard<std::mutex> trava(r.m_trava);
                    r.m_corposPassados.push_back({Pedido.Operacao, CorpoDesde, QDateTime::currentMSecsSinceEpoch()});
                }
                // Counts each complete request of the operation whose answer is being kept back.
                if (Pedido.Operacao >= 0 && Pedido.Operacao == r.m_reterOperacao)
                    ++r.m_respostasRetidas;
                Fase = Cabecalho;
            }
            dados.remove(0, k);
        }
        return true;
    }
};

// Holds every request except CUPS-Get-Default; requests without an IPP operation (-1) are held
// too.
bool RelayCups::TudoMenosDestinoPadrao(const TPedido &p)
{
    constexpr int kCupsGetDefault = 0x4001;
    return p.Operacao != kCupsGetDefault;
}

// Holds PPD downloads, matching GET /printers/...ppd.
bool RelayCups::DownloadPpd(const TPedido &p)
{
    return p.Metodo == QLatin1String("GET") && p.Caminho.startsWith(QLatin1String("/printers/")) &&
           p.Caminho.endsWith(QLatin1String(".ppd"));
}

bool RelayCups::DocumentoDoTrabalho(const TPedido &p)
{
    constexpr int kSendDocument = 0x0006;
    return p.Operacao == kSendDocument;
}

// Holds job submissions: Print-Job, Create-Job and Send-Document.
bool RelayCups::EnvioDoTrabalho(const TPedido &p)
{
    constexpr int kPrintJob = 0x0002, kCreateJob = 0x0005, kSendDocument = 0x0006;
    return p.Operacao == kPrintJob || p.Operacao == kCreateJob || p.Operacao == kSendDocument;
}

// An empty address means the local scheduler socket. A test connection comes first, so an
// unreachable scheduler is reported in m_erro and no thread starts.
RelayCups::RelayCups(TRegra regra, const QString &agendador, TOuvinte ouvinte)
    : m_regra(std::move(regra)), m_agendador(agendador.isEmpty() ? QStringLiteral("/run/cups/cups.sock") : agendador)
{
    const int prova = ConectarAgendador(m_agendador);
    if (prova < 0) {
        m_erro = QStringLiteral("o agendador em %1 não aceita conexões: %2").arg(m_agendador, QString::fromLocal8Bit(std::strerror(errno)));
        return;
    }
    ::close(prova);
    if (ouvinte == TOuvinte::SocketLocal) {
        static std::atomic<int> relays{0};
        // The pid and a per-process counter keep socket paths apart across relays and runs. A
        // leftover file at the path is unlinked before bind.
        m_caminho = QStringLiteral("/tmp/velnori-relay-%1-%2.sock").arg(::getpid()).arg(++relays);
        const QByteArray caminho = m_caminho.toLocal8Bit();
        ::unlink(caminho.constData());
        m_ouvinte = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        std::strncpy(a.sun_path, caminho.constData(), sizeof a.sun_path - 1);
        // m_parar is the pipe the destructor writes to in order to stop the poll thread.
        if (m_ouvinte < 0 || ::bind(m_ouvinte, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 ||
            ::listen(m_ouvinte, 64) != 0 || ::pipe2(m_parar, O_CLOEXEC) != 0) {
            m_erro = QString::fromLocal8Bit(std::strerror(errno));
            return;
        }
        // Port() says whether it listens.
        m_porta = 1;
        m_thread = std::thread([this] { Executar(); });
        return;
    }
    m_ouvinte = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The zeroed port lets the kernel choose a free one, which getsockname reads back.
    socklen_t n = sizeof a;
    if (m_ouvinte < 0 || ::bind(m_ouvinte, reinterpret_cast<sockaddr *>(&a), n) != 0 || ::listen(m_ouvinte, 64) != 0 ||
        ::getsockname(m_ouvinte, reinterpret_cast<sockaddr *>(&a), &n) != 0 || ::pipe2(m_parar, O_CLOEXEC) != 0) {
        m_erro = QString::fromLocal8Bit(std::strerror(errno));
        return;
    }
    m_porta = ntohs(a.sin_port);
    m_thread = std::thread([this] { Executar(); });
}

// Wakes the thread through the pipe and joins it before closing the descriptors it polls.
RelayCups::~RelayCups()
{
    if (m_thread.joinable()) {
        const char c = 0;
        while (::write(m_parar[1], &c, 1) < 0 && errno == EINTR) {
        }
        m_thread.join();
    }
    for (int fd : {m_ouvinte, m_parar[0], m_parar[1]})
        if (fd >= 0)
            ::close(fd);
    if (!m_caminho.isEmpty())
        ::unlink(m_caminho.toLocal8Bit().constData());
}

// Sends in pieces of m_pedaco bytes with one pause after each piece per entry, then the rest at
// once. Settings are copied under the lock so they may change meanwhile. Example: pauses {50,50}
// and pedaco 10 on 35 bytes send 10, wait, 10, wait, then 15.
bool RelayCups::Responder(int cliente, const char *p, qint64 n)
{
    std::vector<int> pausas;
    qint64 pedaco = 0;
    {
        const std::lock_guard<std::mutex> trava(m_trava);
        pausas = m_pausasMs;
        pedaco = m_pedaco;
    }
    for (int pausa : pausas) {
        if (n <= pedaco)
            break;
        if (!EnviarTudo(cliente, p, pedaco))
            return false;
        p += pedaco;
        n -= pedaco;
        std::this_thread::sleep_for(std::chrono::milliseconds(pausa));
    }
    return EnviarTudo(cliente, p, n);
}

QString RelayCups::Endereco() const
{
    // A local socket is addressed by its path; otherwise by loopback and the port.
    return m_caminho.isEmpty() ? QStringLiteral("127.0.0.1:%1").arg(m_porta) : m_caminho;
}

void RelayCups::Executar()
{
    // A std::list keeps the TEstado pointers in donos and fim valid while connections are added.
    std::list<TEstado> conexoes;
    char buffer[65536];
    for (;;) {
        // Slot 0 is the stop pipe and slot 1 the listener. The rest are rebuilt each turn from the
        // current connections.
        std::vector<pollfd> fds{{m_parar[0], POLLIN, 0}, {m_ouvinte, POLLIN, 0}};
        std::vector<std::pair<TEstado *, bool>> donos; // per fd from the third on: its connection, client side
        // An answer kept back is looked at again every few ms, for its release.
        int espera = -1;
        for (TEstado &c : conexoes) {
            // In this mode held clients are not polled, so their bytes stay unread in the socket.
            if (c.Segurado && m_semLerSegurados)
                continue;
            fds.push_back({c.Cliente, POLLIN, 0});
            donos.emplace_back(&c, true);
            const int retida = m_reterOperacao;
            // The scheduler side of the kept-back operation is left out of poll, so its answer
            // waits unread. The 10 ms timeout makes the loop rebuild the set and notice when
            // m_reterOperacao changes.
            if (retida >= 0 && c.Pedido.Operacao == retida) {
                espera = 10;
                continue;
            }
            if (c.Agendador >= 0) {
                fds.push_back({c.Agendador, POLLIN, 0});
                donos.emplace_back(&c, false);
            }
        }
        if (::poll(fds.data(), nfds_t(fds.size()), espera) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        // Any event on the stop pipe ends the thread, and the connections' destructors then close
        // their descriptors.
        if (fds[0].revents)
            return;
        if (fds[1].revents & POLLIN) {
            const int cliente = ::accept4(m_ouvinte, nullptr, nullptr, SOCK_CLOEXEC);
            if (cliente >= 0) {
                TEstado &c = conexoes.emplace_back();
                c.Cliente = cliente;
                // A client whose scheduler connection fails is dropped at once, which closes it.
                c.Agendador = ConectarAgendador(m_agendador);
                if (c.Agendador < 0)
                    conexoes.pop_back();
            }
        }
        std::vector<TEstado *> fim;
        for (size_t i = 2; i < fds.size(); ++i) {
            if (!fds[i].revents)
                continue;
            auto [c, doCliente] = donos[i - 2];
            // Skips a connection already ended this turn, for example when both of its sides
            // reported events.
            if (std::find(fim.begin(), fim.end(), c) != fim.end())
                continue;
            const int fd = doCliente ? c->Cliente : c->Agendador;
            if (fd < 0)
                continue;
            // In this mode m_lerPorVez caps client reads, clamped between 1 and the buffer size.
            size_t lerPorVez = doCliente && m_semLerSegurados
                ? std::clamp<size_t>(size_t(m_lerPorVez.load()), 1, sizeof buffer) : sizeof buffer;
            if (doCliente)
                lerPorVez = c->LerNoMaximo(*this, lerPorVez);
            ssize_t n;
            do
                n = ::recv(fd, buffer, lerPorVez, 0);
            while (n < 0 && errno == EINTR);
            // Zero bytes is the peer closing and a negative count is an error; either ends the
            // connection and closes both sides.
            bool segue = n > 0;
            if (segue && doCliente) {
                segue = c->DoCliente(*this, QByteArray(buffer, int(n)));
                // Desligar cuts a held connection once its chosen number of body bytes has
                // arrived, counted in m_desligados.
                if (segue && c->Desligar(*this)) {
                    ++m_desligados;
                    segue = false;
                }
            }
            else if (segue && !c->Segurado && !m_semContinue)
                segue = Responder(c->Cliente, buffer, n);
            else if (segue && !c->Segurado) {
                // With m_semContinue, 1xx answers are stripped before the scheduler's bytes go to
                // the client.
                const QByteArray resposta = c->SemContinue(QByteArray(buffer, int(n)));
                segue = Responder(c->Cliente, resposta.constData(), resposta.size());
            }
            if (!segue)
                fim.push_back(c);
        }
        // Removal waits until the loop is done, so no pointer in donos dangles during the turn.
        conexoes.remove_if([&](const TEstado &c) { return std::find(fim.begin(), fim.end(), &c) != fim.end(); });
    }
}
