#pragma once

#include <QFile>
#include <QString>

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

// A pseudo-terminal in raw mode (no byte changed, none echoed back): the line of a label printer on a serial port.
// Its terminal end is held open so that the line keeps its mode; the other end, the printer's, reads nothing until the
// test reads it (Mestre).
class TTerminalCru
{
public:
    TTerminalCru()
    {
        m_mestre = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (m_mestre < 0 || ::grantpt(m_mestre) != 0 || ::unlockpt(m_mestre) != 0)
            return;
        const QString caminho = QString::fromLocal8Bit(::ptsname(m_mestre));
        // Never waits (Cheio).
        m_escravo = ::open(QFile::encodeName(caminho).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        termios modo{};
        if (m_escravo < 0 || ::tcgetattr(m_escravo, &modo) != 0)
            return;
        ::cfmakeraw(&modo);
        if (::tcsetattr(m_escravo, TCSANOW, &modo) == 0)
            m_caminho = caminho;
    }
    ~TTerminalCru()
    {
        for (const int fd : {m_escravo, m_mestre})
            if (fd >= 0)
                ::close(fd);
    }
    TTerminalCru(const TTerminalCru &) = delete;
    TTerminalCru &operator=(const TTerminalCru &) = delete;

    // The terminal's device; empty when none could be made.
    const QString &Caminho() const { return m_caminho; }
    // The printer's end.
    int Mestre() const { return m_mestre; }
    // Bytes the line holds, sent and not read (as many as its other end reads at once, at most).
    int Guardados() const
    {
        int n = 0;
        return ::ioctl(m_mestre, FIONREAD, &n) == 0 ? n : -1;
    }
    // The line takes no more bytes: a byte of the terminal end's own finds no room (one that finds it joins what was
    // sent, which nobody reads).
    bool Cheio() const
    {
        const char c = 0;
        return ::write(m_escravo, &c, 1) < 0 && errno == EAGAIN;
    }

    // Fills the line with bytes of the terminal end's own, then has its other end read `Livre` of them: the line takes
    // about that many more and then holds the writer.
    void Encher(int Livre)
    {
        // Until a byte finds no room (or the line fails otherwise: nothing more goes in then either).
        const char c = 0;
        while (!m_caminho.isEmpty() && ::write(m_escravo, &c, 1) == 1) {
        }
        char buffer[512];
        for (int lidos = 0; lidos < Livre;) {
            const ssize_t n = ::read(m_mestre, buffer, size_t(std::min<int>(Livre - lidos, int(sizeof buffer))));
            if (n <= 0)
                break;
            lidos += int(n);
        }
    }

private:
    int m_mestre = -1;
    int m_escravo = -1;
    QString m_caminho;
};
