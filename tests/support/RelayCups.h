#pragma once

#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// A relay on 127.0.0.1 in front of the real CUPS scheduler, standing in for a scheduler that answers and then
// stalls: each request on a connection is passed through, or held, as the test's rule says. A held request is
// taken (its bytes read and dropped) and never answered, and its connection passes nothing more either way;
// the connection stays open until its client closes it. The relay runs on a thread of its own, so the test's
// thread may block meanwhile. It listens on 127.0.0.1, or on a local socket of its own (a path, as the machine's
// scheduler does). Port() is 0 when it could not listen or reach the scheduler (Erro() says why).
class RelayCups
{
public:
    // One request as it arrives: its method and path ("POST", "/"), and for an IPP request (a POST), its
    // operation (bytes 2-3 of the body), else -1.
    struct TPedido
    {
        QString Metodo;
        QString Caminho;
        int Operacao = -1;
    };
    // A request passed through whose body came whole: its operation, and when its body began and ended (ms since the
    // epoch). libcups sends a document's data only once it gave up waiting for "100 Continue".
    struct TCorpoPassado
    {
        int Operacao = -1;
        qint64 Inicio = 0;
        qint64 Fim = 0;
    };
    // True to hold the request.
    using TRegra = std::function<bool(const TPedido &)>;

    // Some rules at hand: everything but the scheduler's default destination (CUPS-Get-Default); the PPD
    // download (GET /printers/<name>.ppd); the job's submission (Print-Job, Create-Job, Send-Document).
    static bool TudoMenosDestinoPadrao(const TPedido &p);
    static bool DownloadPpd(const TPedido &p);
    static bool EnvioDoTrabalho(const TPedido &p);
    // Only the job's document (Send-Document): the job is created, its document taken whole and never answered.
    static bool DocumentoDoTrabalho(const TPedido &p);

    enum class TOuvinte : uint8_t { Tcp, SocketLocal };
    // `agendador`: the scheduler's socket path, or host:port; empty for the machine's (/run/cups/cups.sock).
    explicit RelayCups(TRegra regra, const QString &agendador = {}, TOuvinte ouvinte = TOuvinte::Tcp);
    ~RelayCups();
    RelayCups(const RelayCups &) = delete;
    RelayCups &operator=(const RelayCups &) = delete;

    // From now on what the scheduler sends reaches the client in pieces of `bytes`, with the silences of
    // `pausasMs` between them in turn; once they are used up, the rest at once: a scheduler that pauses within its
    // answers but is never silent for long. The relay's one thread sleeps meanwhile, so it is meant for one
    // client at a time.
    void Espacar(int bytes, std::vector<int> pausasMs)
    {
        const std::lock_guard<std::mutex> trava(m_trava);
        m_pedaco = bytes;
        m_pausasMs = std::move(pausasMs);
    }

    // From now on the scheduler's interim "100 Continue" answers are dropped, as a plain proxy in front of it drops
    // them: a client that waits for one before a request's body (libcups, up to a second) waits its whole time.
    void SemContinue() { m_semContinue = true; }
    // From now on the relay answers "100 Continue" itself the moment a request's head asks for it, as the scheduler
    // does before it reads the body, and drops the scheduler's own: a held request's client has it before its body
    // goes, whichever of the two the relay would have seen first.
    void ContinueAoCabecalho()
    {
        m_continueAoCabecalho = true;
        m_semContinue = true;
    }
    // From now on a held request's bytes are left unread, as by a scheduler that stopped reading in the middle of a
    // document: its client's writes stop once the system's buffers are full. `lerPorVez`: the client's bytes are
    // read at most that many at a time, so that a held document is left after its first bytes, however small it is
    // (what the client wrote past them waits in the system's buffers, on its side and the relay's).
    void SemLerSegurados(int lerPorVez = 65536)
    {
        m_lerPorVez = lerPorVez;
        m_semLerSegurados = true;
    }
    // From now on a held request's connection is closed without an answer, as by a scheduler that restarts in the
    // middle of a job: once its body came whole (`aposBytes` < 0), or once `aposBytes` bytes of its body (as they
    // come, chunk heads included) were read, no more of it read: what its client wrote past them is left unread, and
    // the system resets the connection.
    void Desligar(qint64 aposBytes = -1)
    {
        m_desligarApos = aposBytes;
        m_desligar = true;
    }

    // From now on the scheduler's answer to a request of IPP operation `operacao` that passed through is left unread,
    // and nothing more of that connection reaches the client, until SoltarRespostas: a scheduler that made the job
    // and is slow to say so. Its interim "100 Continue" is held with it when it comes after the request's first body
    // bytes (the client then waits its own time for it).
    void ReterRespostas(int operacao) { m_reterOperacao = operacao; }
    void SoltarRespostas() { m_reterOperacao = -1; }
    // Requests of that operation whose body passed whole while their answer was kept back.
    int RespostasRetidas() const { return m_respostasRetidas; }

    quint16 Port() const { return m_porta; }
    // "127.0.0.1:<port>", or the local socket's path, as CUPS_SERVER names it.
    QString Endereco() const;
    const QString &Erro() const { return m_erro; }
    // Requests passed through and held so far.
    int Passados() const { return m_passados; }
    int Segurados() const { return m_segurados; }
    // Held requests with a body (POSTs) whose body came whole: their client waits for the answer then.
    int SeguradosInteiros() const { return m_seguradosInteiros; }
    // Connections closed by Desligar.
    int Desligados() const { return m_desligados; }
    std::vector<TCorpoPassado> CorposPassados() const
    {
        const std::lock_guard<std::mutex> trava(m_trava);
        return m_corposPassados;
    }

private:
    struct TEstado;
    void Executar();
    // The scheduler's bytes to the client, in pieces when Espacar asked for them. False when the client is gone.
    bool Responder(int cliente, const char *p, qint64 n);

    TRegra m_regra;
    QString m_agendador;
    QString m_erro;
    quint16 m_porta = 0;
    int m_ouvinte = -1;
    int m_parar[2] = {-1, -1};
    std::atomic<int> m_passados{0};
    std::atomic<int> m_segurados{0};
    std::atomic<int> m_seguradosInteiros{0};
    std::atomic<bool> m_semContinue{false};
    std::atomic<bool> m_continueAoCabecalho{false};
    std::atomic<bool> m_semLerSegurados{false};
    std::atomic<int> m_lerPorVez{65536};
    std::atomic<bool> m_desligar{false};
    std::atomic<qint64> m_desligarApos{-1};
    std::atomic<int> m_desligados{0};
    std::atomic<int> m_reterOperacao{-1};
    std::atomic<int> m_respostasRetidas{0};
    QString m_caminho; // the local socket's path
    mutable std::mutex m_trava;
    std::vector<TCorpoPassado> m_corposPassados;
    int m_pedaco = 0;
    std::vector<int> m_pausasMs;
    std::thread m_thread;
};
