#pragma once

#include "danfce/PdvDANFCeBandFr.h"
#include "nfe/PdvNFe.h"
#include "nfe/PdvNFeNotasFiscais.h"
#include "platform/PdvUtil.h"
#include "support/PdfText.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// Test failures show texts as texts.
inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

// The roll receipt component linked to an NF-e component, printing to PDF in a scratch folder; what a
// receipt shows is read back with pdftotext and its QR code with zbarimg.
class BobinaFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        danfce.setPdvNFe(&pdv);
        danfce.MostraStatus = false;
        danfce.MostraPreview = false;
        danfce.Sistema = QStringLiteral("Sistema de Teste");
        danfce.setPathPDF(m_dir.path() + QLatin1Char('/'));
    }

    static QString Fixture(const char *nome)
    {
        return QStringLiteral(VELNORI_SOURCE_DIR "/tests/danfce/data/") + QString::fromLatin1(nome);
    }

    // Loads one file into the NF-e component and gives its first document.
    TNFe &Carregar(const QString &arquivo)
    {
        pdv.NotasFiscais().Clear();
        pdv.NotasFiscais().LoadFromFile(arquivo);
        return pdv.NotasFiscais().Items(0)->NFe();
    }

    enum TForma { fDetalhado, fResumido, fQRLateral, fCancelado };

    // The receipt of the first document as PDF bytes, in one of the four forms.
    QByteArray Pdf(TForma forma = fDetalhado)
    {
        danfce.ImprimeQRCodeLateral = forma == fQRLateral;
        QBuffer buf;
        buf.open(QIODevice::WriteOnly);
        switch (forma) {
        case fDetalhado:
        case fQRLateral: danfce.ImprimirDANFEPDF(buf); break;
        case fResumido: danfce.ImprimirDANFEResumidoPDF(buf); break;
        case fCancelado: danfce.ImprimirEVENTOPDF(buf); break;
        }
        Guardar(buf.data(), QStringLiteral("forma%1").arg(int(forma)));
        return buf.data();
    }

    QString Texto(TForma forma = fDetalhado) { return pdftest::PdfToText(Pdf(forma)); }

    QString Salvar(const QByteArray &pdf, const QString &nome)
    {
        const QString arquivo = m_dir.filePath(nome + QStringLiteral(".pdf"));
        QFile f(arquivo);
        f.open(QIODevice::WriteOnly);
        f.write(pdf);
        return arquivo;
    }

    // The text of the QR code of the PDF's first page, rasterised at a thermal printer's 203 dpi.
    QString LerQRCode(const QByteArray &pdf, const QString &nome = QStringLiteral("qr"))
    {
        const QString png = pdftest::PdfToPng(Salvar(pdf, nome), m_dir.filePath(nome), 203);
        QProcess zbar;
        zbar.start(QStringLiteral("zbarimg"), {QStringLiteral("--raw"), QStringLiteral("-q"), QStringLiteral("-Sdisable"),
                                               QStringLiteral("-Sqrcode.enable"), png});
        zbar.waitForFinished(60000);
        QString lido = QString::fromUtf8(zbar.readAllStandardOutput());
        if (lido.endsWith(QLatin1Char('\n')))
            lido.chop(1);
        return lido;
    }

    // The QR-code text a document must show: its own, or the one the NF-e component builds.
    QString QRCodeEsperado(const TNFe &nfe)
    {
        if (!nfe.infNFeSupl->qrCode.trimmed().isEmpty())
            return nfe.infNFeSupl->qrCode;
        const QString dest = !nfe.Dest->idEstrangeiro.isEmpty() ? nfe.Dest->idEstrangeiro : ManterDigitos(nfe.Dest->CNPJCPF);
        return pdv.GetURLQRCode(nfe.Ide->cUF, nfe.Ide->tpAmb, ManterDigitos(nfe.infNFe->ID), dest, nfe.Ide->dEmi,
                                nfe.Total->ICMSTot->vNF, nfe.Total->ICMSTot->vICMS, nfe.signature->DigestValue,
                                nfe.infNFe->Versao());
    }

    QString Pasta() const { return m_dir.path(); }

    // A logo picture file: a dark frame on white, twice as wide as tall.
    QString Logo()
    {
        const QString arquivo = m_dir.filePath(QStringLiteral("logo.png"));
        if (!QFileInfo::exists(arquivo)) {
            QImage img(200, 100, QImage::Format_RGB32);
            img.fill(Qt::white);
            for (int x = 0; x < 200; ++x)
                for (int y : {0, 1, 98, 99})
                    img.setPixel(x, y, qRgb(0, 0, 0));
            img.save(arquivo);
        }
        return arquivo;
    }

    // Pictures of the PDF's first page (pdfimages -list), each as "width x height".
    QStringList Imagens(const QByteArray &pdf)
    {
        QProcess p;
        p.start(QStringLiteral("pdfimages"), {QStringLiteral("-list"), Salvar(pdf, QStringLiteral("imagens"))});
        p.waitForFinished(60000);
        QStringList out;
        const QStringList linhas = QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'));
        for (const QString &l : linhas.mid(2)) {
            const QStringList c = l.simplified().split(QLatin1Char(' '));
            if (c.size() > 4 && c[2] == QLatin1String("image"))
                out << c[3] + QLatin1Char('x') + c[4];
        }
        return out;
    }

    // VELNORI_KEEP_PDF=folder keeps a copy of every receipt for looking at it.
    void Guardar(const QByteArray &pdf, const QString &forma)
    {
        const QString manter = qEnvironmentVariable("VELNORI_KEEP_PDF");
        if (manter.isEmpty())
            return;
        const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
        QString nome = QString::fromLatin1(info->name()) + QLatin1Char('-') + forma;
        nome.replace(QLatin1Char('/'), QLatin1Char('_'));
        QFile f(manter + QLatin1Char('/') + nome + QStringLiteral(".pdf"));
        if (f.open(QIODevice::WriteOnly))
            f.write(pdf);
    }

    TPdvNFe pdv;
    TPdvNFeDANFCeBand danfce;

private:
    QTemporaryDir m_dir;
};
