#!/usr/bin/env python3
"""A print service that answers its first requests and then stalls.

Listens on 127.0.0.1 (a free port, written as the first line of its output) and relays HTTP requests, whole,
to a real CUPS scheduler. Once --responder requests have been relayed (1 unless given), every later request, on
any connection, is read and held: nothing of it reaches the scheduler, nothing is answered and the connection
stays open, as with a scheduler that stopped answering half-way. The scheduler's answers to the relayed requests
go back untouched. Each request is written to the output as it is relayed ("repassado") or held ("retido"),
with its method, path and, for IPP, its operation.

    retransmissor_ipp.py [--responder N] [--agendador /run/cups/cups.sock | host:port]

It ends when its input is closed or at SIGTERM.
"""

import argparse
import os
import socket
import sys
import threading

trava = threading.Lock()
respondidos = 0


def escrever(linha):
    with trava:
        sys.stdout.write(linha + "\n")
        sys.stdout.flush()


class Leitor:
    """Blocking reads of a connection, by line or by count."""

    def __init__(self, conexao):
        self.conexao = conexao
        self.dados = b""

    def _mais(self):
        pedaco = self.conexao.recv(65536)
        if not pedaco:
            raise EOFError
        self.dados += pedaco

    def ate(self, fim):
        while fim not in self.dados:
            self._mais()
        i = self.dados.index(fim) + len(fim)
        parte, self.dados = self.dados[:i], self.dados[i:]
        return parte

    def exatos(self, n):
        while len(self.dados) < n:
            self._mais()
        parte, self.dados = self.dados[:n], self.dados[n:]
        return parte


def conectar_agendador(endereco):
    if endereco.startswith("/"):
        s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        s.connect(endereco)
    else:
        host, _, porta = endereco.rpartition(":")
        s = socket.create_connection((host.strip("[]"), int(porta)))
    return s


def copiar(origem, destino):
    try:
        while True:
            pedaco = origem.recv(65536)
            if not pedaco:
                break
            destino.sendall(pedaco)
    except OSError:
        pass
    try:
        destino.shutdown(socket.SHUT_WR)
    except OSError:
        pass


def operacao_ipp(corpo):
    # version (2 bytes), then the operation id (2 bytes)
    if len(corpo) >= 4:
        return "0x%04x" % int.from_bytes(corpo[2:4], "big")
    return "-"


def atender(cliente, args):
    global respondidos
    leitor = Leitor(cliente)
    agendador = None
    try:
        while True:
            cabecalho = leitor.ate(b"\r\n\r\n")
            linhas = cabecalho.decode("latin-1").split("\r\n")
            campos = {}
            for linha in linhas[1:]:
                nome, _, valor = linha.partition(":")
                campos[nome.strip().lower()] = valor.strip()
            with trava:
                repassar = respondidos < args.responder
                if repassar:
                    respondidos += 1
            if not repassar:
                escrever("retido " + linhas[0])
                # Read and dropped from now on; the connection stays open until the client leaves.
                while True:
                    leitor.dados = b""
                    leitor._mais()
            if agendador is None:
                agendador = conectar_agendador(args.agendador)
                threading.Thread(target=copiar, args=(agendador, cliente), daemon=True).start()
            agendador.sendall(cabecalho)
            corpo = b""
            if campos.get("transfer-encoding", "").lower() == "chunked":
                while True:
                    linha = leitor.ate(b"\r\n")
                    agendador.sendall(linha)
                    tamanho = int(linha.split(b";")[0].strip(), 16)
                    if tamanho == 0:
                        while True:
                            trailer = leitor.ate(b"\r\n")
                            agendador.sendall(trailer)
                            if trailer == b"\r\n":
                                break
                        break
                    pedaco = leitor.exatos(tamanho + 2)
                    corpo += pedaco[:-2]
                    agendador.sendall(pedaco)
            else:
                corpo = leitor.exatos(int(campos.get("content-length", "0")))
                agendador.sendall(corpo)
            escrever("repassado " + linhas[0] + " " + operacao_ipp(corpo))
    except (EOFError, OSError, ValueError):
        pass
    finally:
        for s in (cliente, agendador):
            if s is not None:
                try:
                    s.close()
                except OSError:
                    pass


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--responder", type=int, default=1, help="requests relayed before the others are held")
    p.add_argument("--agendador", default="/run/cups/cups.sock", help="the real scheduler: socket path or host:port")
    args = p.parse_args()

    servidor = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    servidor.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    servidor.bind(("127.0.0.1", 0))
    servidor.listen(64)
    escrever(str(servidor.getsockname()[1]))

    def aceitar():
        while True:
            cliente, _ = servidor.accept()
            threading.Thread(target=atender, args=(cliente, args), daemon=True).start()

    threading.Thread(target=aceitar, daemon=True).start()
    # Ends with its input, so a test that dies leaves no relay behind.
    try:
        while sys.stdin.buffer.read(4096):
            pass
    except KeyboardInterrupt:
        pass
    os._exit(0)


if __name__ == "__main__":
    main()
