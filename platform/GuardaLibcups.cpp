#include "platform/GuardaLibcups.h"

#include <cups/cups.h>

#include <algorithm>
#include <atomic>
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

std::atomic<long> g_conexoes{0};
std::atomic<long> g_esperas{0};

} // namespace

TVigiaLibcups *VigiarLibcups(TVigiaLibcups *vigia)
{
    TVigiaLibcups *anterior = t_vigia;
    t_vigia = vigia;
    t_vigiadas.clear();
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
    decltype(&httpUpdate) Atualizar;
};

const TLibcups &Libcups()
{
    static const TLibcups libcups{
        reinterpret_cast<decltype(&httpConnect2)>(ExigirFuncaoDaLibcups("httpConnect2", reinterpret_cast<void *>(&httpConnect2))),
        reinterpret_cast<decltype(&httpWait)>(ExigirFuncaoDaLibcups("httpWait", reinterpret_cast<void *>(&httpWait))),
        reinterpret_cast<decltype(&cupsSendRequest)>(
            ExigirFuncaoDaLibcups("cupsSendRequest", reinterpret_cast<void *>(&cupsSendRequest))),
        reinterpret_cast<decltype(&httpUpdate)>(ExigirFuncaoDaLibcups("httpUpdate", reinterpret_cast<void *>(&httpUpdate)))};
    return libcups;
}

// As the program starts, not at the first print.
[[maybe_unused]] const TLibcups &g_libcups = Libcups();

bool Vigiada(http_t *http) { return std::find(t_vigiadas.begin(), t_vigiadas.end(), http) != t_vigiadas.end(); }

// The time-out callback of a connection given to a watch: asked after each interval of silence.
int EsperarNaConexao(http_t *http, void *)
{
    if (TVigiaLibcups *vigia = t_vigia)
        return vigia->EsperarMais(http) ? 1 : 0;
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
    if (prazo < 0)
        return nullptr;
    http_t *http = Libcups().Conectar(host, port, addrlist, family, encryption, blocking, prazo, cancel);
    if (!http) {
        vigia->SemConexao(errno);
        return nullptr;
    }
    t_vigiadas.push_back(http);
    httpSetTimeout(http, TVigiaLibcups::kIntervaloMs / 1000.0, EsperarNaConexao, nullptr);
    ++g_conexoes;
    return http;
}

// A wait that found nothing ends the IPP answer being read: on a watched connection it goes on as the
// connection's other waits do, for as long as the watch says.
extern "C" int httpWait(http_t *http, int msec)
{
    TVigiaLibcups *vigia = t_vigia;
    if (!vigia || !http || msec != TVigiaLibcups::kIntervaloMs || !Vigiada(http))
        return Libcups().Esperar(http, msec);
    ++g_esperas;
    vigia->ComecarEspera(http);
    while (!Libcups().Esperar(http, msec)) {
        if (!vigia->EsperarMais(http))
            return 0;
    }
    return 1;
}

// Tells the watch which request goes out, so that a wait given up on its answer can tell a document the
// scheduler holds from a request that carried none.
extern "C" http_status_t cupsSendRequest(http_t *http, ipp_t *request, const char *resource, size_t length)
{
    if (TVigiaLibcups *vigia = t_vigia)
        vigia->PedidoEnviado(length == CUPS_LENGTH_VARIABLE);
    return Libcups().Enviar(http, request, resource, length);
}

// Tells the watch that the answer of the request sent on a watched connection begins to be read: what was written
// is flushed first (libcups would flush it here itself), so that a job's document is then with the scheduler whole.
extern "C" http_status_t httpUpdate(http_t *http)
{
    if (TVigiaLibcups *vigia = t_vigia; vigia && http && Vigiada(http)) {
        if (httpGetPending(http) > 0)
            httpFlushWrite(http);
        vigia->LerResposta(http);
    }
    return Libcups().Atualizar(http);
}

#endif
