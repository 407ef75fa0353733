#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>

// The device layer of the label printers: one object per printer, whose port text selects the transport.
//
//   "TCP:host[:port]"            a raw TCP socket (port 9100 when none is given)
//   "RAW:queue"                  a raw job on the local CUPS queue of that name
//   "\\localhost\NAME"           the same, in the Windows share form
//   "COMn", "/dev/tty..."        a serial port
//   "LPTn"                       the parallel port /dev/lp(n-1)
//   "USB", "/dev/usb/lp..."      a USB printer-class device ("USB" is the first one found)
//   anything else                a file, created when missing, appended to; a device file or a named pipe (a
//                                program that passes the bytes on) is written as it is
//
// Nothing is ever read back from the printer. A write the port does not take, whole, fails with the system's
// reason: a pipe whose reader went away never ends the process.
//
// Every wait of a TCP or serial port (connect, write, close, the printer's taking of what it was handed) keeps its
// bound; on the application's main thread it runs a local event loop, so the application answers and fires its
// timers while the printer takes its time (the caller must be ready for any event handler to run in between). Every
// other port that is not a plain file (a USB or parallel printer, a named pipe, any device file but /dev/null and its
// kin, a terminal whatever its name) is written (a terminal closed too) on a thread of its own while that loop runs,
// a named pipe and a device of no named kind (which may be a terminal) opened without waiting: a named pipe's write
// fails once its reader lets it go no further for 3 s; any other such write has no bound, and a printer that takes
// nothing holds its job only. When the application is quitting, a
// connect under way, or a wait on the print service (a CUPS queue's lookup or job), is given up at once with
// EEncerramento, never a failure of the port; a write is finished blocking, within its bound, so that a printer
// never gets half of what was sent. Elsewhere, and without an application, the waits block.

// Barcode types of the label commands, in this order.
enum TPdvTipoCodBarra : uint8_t {
    barEAN13,
    barEAN8,
    barSTANDARD,
    barINTERLEAVED,
    barCODE128,
    barCODE39,
    barCODE93,
    barUPCA,
    barCODABAR,
    barMSI,
    barCODE11
};
QString NomeTipoCodBarra(TPdvTipoCodBarra tipo);

enum TPdvUSBHardwareType : uint8_t { htUnknown, htPOSPrinter, htLabelPrinter, htFiscal };

enum TPdvDeviceTipo : uint8_t { dtNenhum, dtFile, dtSerial, dtParalela, dtTCP, dtRawSpool, dtUSB };

struct TPdvDeviceSerial {
    int DeadlockTimeout = 1000; // milliseconds a write may take before it fails
    int Baud = 9600;
};

struct TPdvDeviceUSB {
    TPdvUSBHardwareType HardwareType = htUnknown;
};

// What an IEEE 1284 device-ID string tells about the printer: its kind and, for a label printer, the
// language as an ordinal of the label component's models (1 PPLA, 2 PPLB, 3 ZPL II, 4 EPL2, 5 EscLabel;
// 0 when the ID names none). Pure; exposed for the tests, since the kernel gives no ID without hardware.
void InterpretarIdIEEE1284(const QByteArray &id, TPdvUSBHardwareType &tipo, int &protocolo);

class TPdvDevice
{
public:
    TPdvDevice();
    ~TPdvDevice();
    TPdvDevice(const TPdvDevice &) = delete;
    TPdvDevice &operator=(const TPdvDevice &) = delete;

    QString Name = QStringLiteral("PdvDevice");
    TPdvDeviceSerial Serial;
    TPdvDeviceUSB WinUSB;
    int TimeOutTCP = 3000; // milliseconds to connect and to write

    const QString &Porta() const { return m_porta; }
    // Refused while the device is open.
    void setPorta(const QString &porta);
    TPdvDeviceTipo Tipo() const { return TipoDaPorta(m_porta); }
    static TPdvDeviceTipo TipoDaPorta(const QString &porta);

    bool Ativo() const;
    // Opens the port; a port that cannot be opened fails with a message naming it.
    void Ativar();
    void Desativar();

    // Sends the bytes unchanged (opening the port first when it is not open).
    void EnviaString(const QByteArray &dados);

    // Since the port was opened: the bytes it was handed (a send that failed counts what the system took of it), and
    // of them those the printer took, as the system tells it (FilaDeEnvio.h): for a TCP printer those it
    // acknowledged (less any a socket of this machine at the other end has not read: that program took what it read),
    // for a pipe those its reader read, for a serial line those the line sent; for a plain file, a printer's device
    // file or a CUPS queue's job, all of them. Asked as the job goes: once the connection failed, or the socket of
    // this machine at its other end went, the last count stands. Never less than it said before.
    qint64 BytesEnviados() const;
    qint64 BytesEntregues();
    // The same as a row goes, where asking costs more than the row: for a TCP printer of this machine, the count the
    // last wait for it left (each send looks again once the printer may lag a window behind), else BytesEntregues().
    qint64 BytesEntreguesAoPassar();

    // A TCP printer, a named pipe and a serial port are handed the bytes no faster than the printer takes them: a send
    // returns once what the printer has not taken is within a small window (a few rows), and fails, as a write that
    // does not go, when the printer takes nothing for the port's bound (TimeOutTCP, 3 s for a pipe, the serial
    // DeadlockTimeout), or when the connection is reset or the pipe's reader went away. ConcluirEntrega waits, the
    // same way, for the printer to take every byte: the job is done only then.
    void ConcluirEntrega();
    // Waits, `ms` at most and for as long as the printer keeps taking bytes (the port's bound without any), for every
    // byte handed to the port to be taken. BytesEntregues().
    qint64 EsperarEntrega(int ms);
    // The job gives up what the printer has not taken: a TCP connection is reset (what this machine holds for the
    // printer never goes), a serial line's queue dropped. Returns where, in the bytes handed, those that may still
    // reach the printer end: a pipe's reader may still read what the pipe holds, and a socket of this machine at the
    // other end of a connection keeps for its reader what it acknowledged. BytesEntregues() when nothing is left.
    qint64 AbandonarEnvio();
    // One line describing the device and its transport.
    QString DeviceToString(bool OnlyException) const;

    // For a USB port whose kernel driver offers the IEEE 1284 device ID: the kind of the device and the label
    // language it speaks. Every other port, parallel ones included: protocol 0, kind left as passed (a
    // parallel printer's ID must not switch the language the caller chose).
    void DetectarTipoEProtocoloDispositivoUSB(TPdvUSBHardwareType &TipoHardware, int &ProtocoloPdv);

    // The device file a "USB", "LPTn" or "/dev/..." port stands for (empty for other ports).
    QString ArquivoDispositivo() const;
    // The device-ID string offered by the kernel for that device file (empty when none): the USB printer's
    // sysfs entry or the parallel port's autoprobe answer, else the USB driver's ID request.
    static QByteArray LerIdIEEE1284(const QString &arquivoDispositivo);
    // Folder that stands for "/" when the kernel's /sys and /proc entries are looked up and a USB or parallel
    // printer's device file is opened; empty for the real ones. Lets a test give a device an ID, and a file in
    // place of the printer, without the hardware.
    static QString RaizKernel;

private:
    // Waits for the printer to take what the port holds beyond the window (Tudo: all of it); fails the send as above.
    void EsperarImpressora(bool Tudo);
    // The connection was reset or closed by the printer, or the pipe's reader went away: why.
    bool PortaCaiu(QString &Motivo);
    // How long the printer may take nothing; -1: a port that takes all it is written.
    int SemProgressoMs() const;
    // Drops what the serial line still holds: never sent.
    void DescartarSerial();

    struct Impl;
    std::unique_ptr<Impl> d;
    QString m_porta;
};
