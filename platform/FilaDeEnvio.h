#pragma once

#include <cstdint>

// What this machine still holds of what was written to a descriptor: a write that returned has only handed its bytes
// to the system, which may keep them for as long as whoever is at the other end takes nothing (a scheduler or a
// printer that stopped reading, a pipe's reader gone quiet). A line that says a document or a row went asks here
// first.

// Of what was written to `fd`, how much the other end has not taken yet, as far as this machine can tell; -1 when the
// system tells nothing of it (a printer's device file, a descriptor of no kind named here).
// - a pipe or FIFO: the bytes in it that its reader has not read;
// - a local socket: what the reader has not read yet (in the system's own units, so 0 means all of it was read);
// - a TCP connection: the bytes not yet acknowledged by the other machine, and, when the other end is a socket of
//   this machine, the bytes waiting there unread too;
// - a terminal: the bytes its line has not sent;
// - a plain file: 0, written is written.
int64_t BytesNaoLidos(int fd);

// Of what was written to the TCP connection `fd` since it was made, the bytes that left this machine's queue: those
// the other machine acknowledged, less those waiting unread in a socket of this machine at the other end. What it
// says survives the connection's failure (the system's count of acknowledged bytes stays with the socket while a
// descriptor keeps it open), though the bytes waiting at the other end are then no longer known. -1 when the system
// tells nothing (not a TCP connection).
int64_t BytesTcpEntregues(int fd);
