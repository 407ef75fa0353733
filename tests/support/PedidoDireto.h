#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QtGlobal>

#include <cerrno>

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

// One request on a connection of its own, from any thread (the agent's may be busy or gone): the status that came
// back, or that the connection was refused (at connect, or reset before a byte came), and how long it took.
struct TResposta
{
    int Status = 0;
    bool Recusada = false;
    qint64 Ms = 0;
};

inline TResposta Pedir(quint16 porta, const QByteArray &pedido, int esperaMs)
{
    QElapsedTimer relogio;
    relogio.start();
    TResposta r;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in para{};
    para.sin_family = AF_INET;
    para.sin_port = htons(porta);
    para.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // A listener that closes with the connection in its queue resets it: the reset is the error of whichever call
    // meets it first (the connect, the send, or the read), and after a send that met it the read finds the
    // connection closed.
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&para), sizeof para) != 0) {
        r.Recusada = errno == ECONNREFUSED || errno == ECONNRESET;
    } else {
        timeval espera{esperaMs / 1000, (esperaMs % 1000) * 1000};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &espera, sizeof espera);
        const bool resetAoEnviar = ::send(fd, pedido.constData(), size_t(pedido.size()), MSG_NOSIGNAL) < 0
                                && (errno == ECONNRESET || errno == EPIPE);
        QByteArray resposta;
        char buffer[4096];
        ssize_t n = 0;
        while (!resposta.contains("\r\n\r\n") && (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0)
            resposta.append(buffer, n);
        r.Recusada = resposta.isEmpty() && (resetAoEnviar || (n < 0 && errno == ECONNRESET));
        if (resposta.startsWith("HTTP/1.1 "))
            r.Status = resposta.mid(9, 3).toInt();
    }
    ::close(fd);
    r.Ms = relogio.elapsed();
    return r;
}

inline const QByteArray kGet = "GET / HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
