#pragma once

#include <QByteArray>
#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>

// Reading printed output back: text of a PDF through pdftotext -layout, pages through pdfinfo, fonts
// through pdffonts, pictures through pdftoppm.
namespace pdftest {

QString PdfToText(const QString &pdfFile, bool layout = true);
QString PdfToText(const QByteArray &pdf, bool layout = true);
int PdfPages(const QString &pdfFile);
QString PdfFonts(const QString &pdfFile);
// Renders page 1 to PNG at the given resolution; returns the PNG file name.
QString PdfToPng(const QString &pdfFile, const QString &pngBase, int dpi = 150);
// Paper size of every page, in millimetres.
QList<QSizeF> PdfPageSizes(const QString &pdfFile);
// Every word of page 1 with its box in millimetres from the page's top left (pdftotext -bbox).
struct TPdfWord
{
    QString Text;
    QRectF Box;
};
QList<TPdfWord> PdfWords(const QString &pdfFile);
// The texts of the bar codes zbarimg finds in a picture, one per line.
QString DecodeBarcodes(const QString &imageFile);
// Position of each needle in text, in order; -1 when one is missing or out of order. On failure the
// needle that failed is put in missing.
bool InOrder(const QString &text, const QStringList &needles, QString *missing = nullptr);
// Waits (processing events) until a PDF newer than sinceMs whose text contains needle shows up in dir.
QString WaitForSpooledPdf(const QString &dir, qint64 sinceMs, const QString &needle, int timeoutMs = 90000);

} // namespace pdftest
