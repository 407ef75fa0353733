#pragma once

#include "platform/PdvDevice.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

// Stands in for the kernel's /sys and /proc entries through which a printer's IEEE 1284 device ID is read, and
// for a printer's device file, so a port can carry an ID and print without the hardware. The real entries come
// back when it goes.
class KernelIdFalso
{
public:
    KernelIdFalso() { TPdvDevice::RaizKernel = m_raiz.path(); }
    ~KernelIdFalso() { TPdvDevice::RaizKernel.clear(); }
    KernelIdFalso(const KernelIdFalso &) = delete;
    KernelIdFalso &operator=(const KernelIdFalso &) = delete;

    // The ID of the USB printer /dev/usb/lpN.
    void Usb(int n, const QByteArray &id) { Gravar(QStringLiteral("/sys/class/usbmisc/lp%1/device/ieee1284_id").arg(n), id); }
    // The ID answered on parallel port N (the device /dev/lpN, port "LPT(N+1)").
    void Paralela(int n, const QByteArray &id) { Gravar(QStringLiteral("/proc/sys/dev/parport/parport%1/autoprobe").arg(n), id); }
    // An empty file in place of a printer's device file ("/dev/usb/lp7"), which a port then opens and writes.
    void Dispositivo(const QString &caminho) { Gravar(caminho, {}); }
    // What was written to it.
    QByteArray Recebido(const QString &caminho) const
    {
        QFile f(m_raiz.path() + caminho);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

private:
    void Gravar(const QString &caminho, const QByteArray &id)
    {
        const QString arquivo = m_raiz.path() + caminho;
        QDir().mkpath(QFileInfo(arquivo).path());
        QFile f(arquivo);
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate) && !id.isEmpty())
            f.write(id + "\n");
    }

    QTemporaryDir m_raiz;
};
