#pragma once

#include <cstdint>

#include <sys/socket.h>

// What this machine still holds of what was written to a descriptor: a write that returned has only handed its bytes
// to the system, which may keep them for as long as whoever is at the other end takes nothing (a scheduler or a
// printer that stopped reading, a pipe's reader gone quiet). A line that says a document or a row went asks here
// first.

// Of what was written to `fd`, how much the other end has not taken yet, as far as this machine can tell; -1 when the
// system tells nothing of it (a printer's device file, a descriptor of no kind named here), or no more of it. 0 is
// only said of what was seen read: a reader gone with bytes unread takes their count with it.
// - a pipe or FIFO: the bytes in it that its reader has not read;
// - a local socket: what the reader has not read yet (in the system's own units, so 0 means all of it was read); -1
//   once the reader closed with some unread;
// - a TCP connection: the bytes not yet acknowledged by the other machine, and, when the other end is a socket of
//   this machine, the bytes waiting there unread too; once that socket is gone, 0 only for a connection it ended in
//   order (it had read all it acknowledged, or its close would have reset it), else -1; -1 for a connection reset
//   with all acknowledged, whose other end may have been a socket of this machine;
// - a terminal: the bytes its line has not sent;
// - a plain file: 0, written is written.
int64_t BytesNaoLidos(int fd);

// What the TCP connection `fd` tells of the bytes written to it since it was made.
struct TEntregaTcp
{
    // Those the other machine acknowledged; -1 when the system tells nothing (not a TCP connection). The system's
    // count stays with the socket while a descriptor keeps it open, after the connection failed too.
    int64_t Confirmados = -1;
    // Of them, those waiting unread in the socket of this machine at the other end (0 when the other end is another
    // machine, or when the system could not be asked).
    int64_t NaoLidos = 0;
    // False when the socket of this machine at the other end could not be asked this time (NaoLidos is 0 then).
    bool NaoLidosSabidos = true;
    // The other end is a socket of this machine that is there no more (it closed or reset the connection), or the
    // connection no longer tells its other end (reset): the bytes a socket of this machine there had not read went
    // with it, and no count can be told of them now.
    bool OutraPontaSumiu = false;
    // The other end closed the connection in order (not reset): a socket of this machine there had read all it
    // acknowledged, or its close would have reset the connection.
    bool FechadaEmOrdem = false;
    // The connection still carries bytes both ways, or this end only closed its own way: neither a reset nor the
    // other end's close ended it.
    bool Aberta = false;
};
// OutraPonta: the socket of this machine at the other end is looked up too (NaoLidos, OutraPontaSumiu); without,
// only what the connection itself tells.
TEntregaTcp EntregaTcp(int fd, bool OutraPonta = true);

// Whether the other end of the TCP connection `fd` may be a socket of this machine (a loopback address, or this
// end's own); false when it is not connected.
bool TcpNestaMaquina(int fd);

// The two ends of a TCP connection, as its socket tells them while it is connected (a socket whose connection ended
// tells them no more: its caller keeps them).
struct TPontasTcp
{
    sockaddr_storage Nossa{};
    sockaddr_storage Dela{};
    bool Sabidas = false;
};
TPontasTcp PontasTcp(int fd);

// Whether the connection between `p`'s ends, which this end closed first, ended in order: the system keeps this
// end waiting out the connection's last segments (TIME_WAIT) for a while then, and nothing after a reset. The
// socket's own error is no witness of a reset: whoever reads the socket (Qt's socket does, as bytes or an end
// come) takes it.
bool EncerradaEmOrdem(const TPontasTcp &p);
