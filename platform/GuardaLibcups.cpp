#include "platform/GuardaLibcups.h"

#include "platform/SinalEncerramento.h"

#include <cups/cups.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

#include <dlfcn.h>

namespace {

thread_local TVigiaLibcups *t_vigia = nullptr;
// The connections this thread's watch was given: a wait of their interval on one of them is one of its own.
thread_local std::vector<http_t *> t_vigiadas;
// The watch gave a call up: libcups sends nothing more on this thread until the next watch.
thread_local bool t_desistiu = false;
// The watched connection this thread last wrote to (httpWrite2): the one a call given CUPS_HTTP_DEFAULT used.
thread_local http_t *t_escrita = nullptr;

std::atomic<long> g_conexoes{0};
std::atomic<long> g_esperas{0};

} // namespace

TVigiaLibcups *VigiarLibcups(TVigiaLibcups *vigia)
{
    TVigiaLibcups *anterior = t_vigia;
    t_vigia = vigia;
    t_vigiadas.clear();
    t_desistiu = false;
    return anterior;
}

TPassagensLibcups PassagensLibcups() { return {g_conexoes.load(), g_esperas.load()}; }

void *FuncaoDaLibcups(const char *nome, const void *propria)
{
    void *f = dlsym(RTLD_NEXT, nome);
    if (f && f != propria)
        return f;
    f = nullptr;
    if (void *libcups = dlopen("libcups.so.2", RTLD_LAZY | RTLD_NOLOAD)) {
        f = dlsym(libcups, nome);
        dlclose(libcups);
    }
    return f != propria ? f : nullptr;
}

void *ExigirFuncaoDaLibcups(const char *nome, const void *propria)
{
    if (void *f = FuncaoDaLibcups(nome, propria))
        return f;
    std::fprintf(stderr, "A biblioteca do CUPS (libcups) carregada não tem a função %s, de que o agente precisa para "
                         "não travar com um serviço de impressão parado\n", nome);
    std::_Exit(EXIT_FAILURE);
}

#ifndef VELNORI_SEM_GUARDA_CUPS

namespace {

// libcups's own functions, looked up once.
struct TLibcups
{
    decltype(&httpConnect2) Conectar;
    decltype(&httpWait) Esperar;
    decltype(&cupsSendRequest) Enviar;
    decltype(&cupsWriteRequestData) EscreverDocumento;
    decltype(&cupsCancelJob2) CancelarTrabalho;
    decltype(&httpUpdate) Atualizar;
    decltype(&httpWrite2) Escrever;
};

template <typename F> F Exigir(const char *nome, F propria)
{
    return reinterpret_cast<F>(ExigirFuncaoDaLibcups(nome, reinterpret_cast<void *>(propria)));
}

const TLibcups &Libcups()
{
    static const TLibcups libcups{Exigir("httpConnect2", &httpConnect2), Exigir("httpWait", &httpWait),
                                  Exigir("cupsSendRequest", &cupsSendRequest),
                                  Exigir("cupsWriteRequestData", &cupsWriteRequestData),
                                  Exigir("cupsCancelJob2", &cupsCancelJob2), Exigir("httpUpdate", &httpUpdate),
                                  Exigir("httpWrite2", &httpWrite2)};
    return libcups;
}

// As the program starts, not at the first print.
[[maybe_unused]] const TLibcups &g_libcups = Libcups();

bool Vigiada(http_t *http) { return std::find(t_vigiadas.begin(), t_vigiadas.end(), http) != t_vigiadas.end(); }

// A request sent, or a part of a job's document, that failed: libcups found the connection ended or failed on its own
// (its status read within the call, not through httpUpdate). `http` as the caller gave it; the watch is told.
http_status_t Conferir(TVigiaLibcups *vigia, http_t *http, http_status_t status)
{
    if (vigia && status == HTTP_STATUS_ERROR) {
        http_t *usada = http ? http : t_escrita;
        if (usada && Vigiada(usada))
            vigia->ConexaoPerdida(usada, httpError(usada));
    }
    return status;
}

// libcups's wait of `msec` on `http`; while the watch waits for the other end to read what was handed to it, taken in
// slices with the watch asked between them.
int EsperarFatiado(TVigiaLibcups &vigia, http_t *http, int msec)
{
    const auto fim = std::chrono::steady_clock::now() + std::chrono::milliseconds(msec);
    for (;;) {
        const auto resta = std::chrono::duration_cast<std::chrono::milliseconds>(fim - std::chrono::steady_clock::now())
                               .count();
        if (!vigia.AguardandoLeitura(http))
            return Libcups().Esperar(http, int(std::max<long long>(resta, 0)));
        if (resta <= 0)
            return 0;
        if (Libcups().Esperar(http, int(std::min<long long>(resta, TVigiaLibcups::kFatiaMs))))
            return 1;
    }
}

// Asks the watch after an interval of silence of `http`; remembers a call it gave up.
bool EsperarMais(TVigiaLibcups &vigia, http_t *http)
{
    if (vigia.EsperarMais(http))
        return true;
    t_desistiu = true;
    return false;
}

// The time-out callback of a connection given to a watch: asked after each interval of silence.
int EsperarNaConexao(http_t *http, void *)
{
    if (TVigiaLibcups *vigia = t_vigia)
        return EsperarMais(*vigia, http) ? 1 : 0;
    // Kept past its watch: the minute libcups would wait.
    return std::time(nullptr) - httpGetActivity(http) < 60;
}

} // namespace

extern "C" http_t *httpConnect2(const char *host, int port, http_addrlist_t *addrlist, int family,
                                http_encryption_t encryption, int blocking, int msec, int *cancel)
{
    TVigiaLibcups *vigia = t_vigia;
    if (!vigia)
        return Libcups().Conectar(host, port, addrlist, family, encryption, blocking, msec, cancel);
    const int prazo = vigia->PrazoConexao(msec);
    if (prazo < 0) {
        t_desistiu = true;
        return nullptr;
    }
    http_t *http = Libcups().Conectar(host, port, addrlist, family, encryption, blocking, prazo, cancel);
    if (!http) {
        vigia->SemConexao(errno);
        t_desistiu = true;
        return nullptr;
    }
    t_vigiadas.push_back(http);
    httpSetTimeout(http, TVigiaLibcups::kIntervaloMs / 1000.0, EsperarNaConexao, nullptr);
    ++g_conexoes;
    return http;
}

// On a watched connection, a wait of the interval that found nothing ends the IPP answer being read: it goes on as
// the connection's other waits do, for as long as the watch says. A longer one (the scheduler's "100 Continue" to a
// request whose body waits for it, up to a second, which a plain proxy never passes on) keeps its length, taken an
// interval at a time with the watch asked between them; one the watch gives up ends there, having found nothing
// (the body that would follow is not sent: cupsWriteRequestData).
extern "C" int httpWait(http_t *http, int msec)
{
    TVigiaLibcups *vigia = t_vigia;
    if (!vigia || !http || msec < TVigiaLibcups::kIntervaloMs || !Vigiada(http))
        return Libcups().Esperar(http, msec);
    ++g_esperas;
    vigia->ComecarEspera(http);
    if (msec == TVigiaLibcups::kIntervaloMs) {
        while (!EsperarFatiado(*vigia, http, msec)) {
            if (!EsperarMais(*vigia, http))
                return 0;
        }
        return 1;
    }
    const auto fim = std::chrono::steady_clock::now() + std::chrono::milliseconds(msec);
    for (;;) {
        const auto resta =
            std::chrono::duration_cast<std::chrono::milliseconds>(fim - std::chrono::steady_clock::now()).count();
        if (EsperarFatiado(*vigia, http, int(std::clamp<long long>(resta, 0, TVigiaLibcups::kIntervaloMs))))
            return 1;
        if (std::chrono::steady_clock::now() >= fim || !EsperarMais(*vigia, http))
            return 0;
    }
}

// Tells the watch which request goes out, so that a wait given up on its answer can tell a document the
// scheduler holds from a request that carried none. After a call the watch gave up, none goes out: a job's
// creation would leave a job whose number never came back.
extern "C" http_status_t cupsSendRequest(http_t *http, ipp_t *request, const char *resource, size_t length)
{
    TVigiaLibcups *vigia = t_vigia;
    if (vigia) {
        if (t_desistiu)
            return HTTP_STATUS_ERROR;
        ipp_attribute_t *trabalho = ippFindAttribute(request, "job-id", IPP_TAG_INTEGER);
        if (!vigia->PedidoEnviado(length == CUPS_LENGTH_VARIABLE, trabalho ? ippGetInteger(trabalho, 0) : 0,
                                  ippGetOperation(request) == IPP_OP_CREATE_JOB)) {
            t_desistiu = true;
            return HTTP_STATUS_ERROR;
        }
    }
    // After the watch was told: a forced end that comes in between names a document as perhaps sent, never one that
    // went as not sent. A cancel prints nothing: it goes, so that the forced end leaves no job without its document.
    if (ippGetOperation(request) != IPP_OP_CANCEL_JOB && EncerradoAForca()) {
        if (vigia)
            vigia->PedidoRetido();
        EsperarSeEncerradoAForca();
    }
    t_escrita = nullptr;
    return Conferir(t_vigia, http, Libcups().Enviar(http, request, resource, length));
}

// After a call the watch gave up, no part of a job's document goes out: the job is left without one, to be
// cancelled, rather than sent a document no one waits for the answer to.
extern "C" http_status_t cupsWriteRequestData(http_t *http, const char *buffer, size_t length)
{
    EsperarSeEncerradoAForca();
    if (t_vigia && t_desistiu)
        return HTTP_STATUS_ERROR;
    t_escrita = nullptr;
    return Conferir(t_vigia, http, Libcups().EscreverDocumento(http, buffer, length));
}

// A job a print cancels (libcups's own cupsPrintFiles2 after a document that failed, or ours) is the watch's to
// cancel: the print's connection may hold an answer half read, or one the watch gave up.
extern "C" ipp_status_t cupsCancelJob2(http_t *http, const char *name, int job_id, int purge)
{
    if (TVigiaLibcups *vigia = t_vigia)
        return vigia->CancelarTrabalho(name, job_id, purge != 0) ? IPP_STATUS_OK : IPP_STATUS_ERROR_NOT_POSSIBLE;
    return Libcups().CancelarTrabalho(http, name, job_id, purge);
}

// Tells the watch that the answer of the request sent on a watched connection begins to be read (its last part, a
// document's final chunk, handed to the connection, which this call flushes first), and when its status came. An
// interim "100 Continue" is no answer: the scheduler sends it as the request's head comes, before it reads the body,
// and libcups, which takes only its first line while it sends the request, reads the blank line after it here, once
// the body went; a busy scheduler, or one in front of it that passes it on late, may send it as late as the
// document's end. It tells nothing of what was read.
extern "C" http_status_t httpUpdate(http_t *http)
{
    TVigiaLibcups *vigia = t_vigia;
    if (!vigia || !http || !Vigiada(http))
        return Libcups().Atualizar(http);
    vigia->LerResposta(http);
    const http_status_t status = Libcups().Atualizar(http);
    if (status == HTTP_STATUS_ERROR)
        vigia->ConexaoPerdida(http, httpError(http));
    else if (status != HTTP_STATUS_CONTINUE)
        vigia->RespostaRecebida(http);
    return status;
}

// Tells the watch of a write that failed on a watched connection: the other end hung up, or the connection failed,
// under a request (a part of a job's document, its last chunk included, which libcups sends with this call too).
extern "C" ssize_t httpWrite2(http_t *http, const char *buffer, size_t length)
{
    const ssize_t escritos = Libcups().Escrever(http, buffer, length);
    TVigiaLibcups *vigia = t_vigia;
    if (!vigia || !http || !Vigiada(http))
        return escritos;
    t_escrita = http;
    if (escritos < 0)
        vigia->ConexaoPerdida(http, httpError(http));
    return escritos;
}

#endif
