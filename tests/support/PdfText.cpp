/*
 * Test helpers that read generated PDFs and pictures back by running the command-line tools
 * pdftotext, pdfinfo, pdffonts, pdftoppm and zbarimg, and parsing their standard output. Every
 * call goes through Run. Run returns the tool's stdout as UTF-8, or an empty string when the tool
 * does not finish, so callers see a failed tool as empty text. Sizes and boxes come from the tools
 * in points and are converted at 25.4/72 mm per point. WaitForSpooledPdf repeatedly lists a
 * directory and extracts the text of recent PDFs until one contains the needle.
 */
#include "PdfText.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <QThread>

namespace pdftest {

namespace {

QString Run(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    // Waits at most 60 s, and a tool that hangs or cannot start gives an empty string. The exit
    // code is not looked at, so whatever was printed is returned.
    if (!p.waitForFinished(60000))
        return QString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

} // namespace

QString PdfToText(const QString &pdfFile, bool layout)
{
    QStringList args;
    if (layout)
        args << QStringLiteral("-layout");
    // The output name "-" makes pdftotext write to stdout, which Run collects.
    args << pdfFile << QStringLiteral("-");
    return Run(QStringLiteral("pdftotext"), args);
}

QString PdfToText(const QByteArray &pdf, bool layout)
{
    // The XXXXXX part is replaced with a unique string, and the file is removed when f goes out of
    // scope, after pdftotext has read it.
    QTemporaryFile f(QDir::tempPath() + QStringLiteral("/velnori-XXXXXX.pdf"));
    if (!f.open())
        return QString();
    f.write(pdf);
    // The flush is needed so the external tool sees every byte while the file is still open here.
    f.flush();
    return PdfToText(f.fileName(), layout);
}

int PdfPages(const QString &pdfFile)
{
    const QString info = Run(QStringLiteral("pdfinfo"), {pdfFile});
    // Takes the number after the "Pages:" label, so a line "Pages:   3" gives 3. Returns -1 when
    // no such line exists, which includes pdfinfo printing nothing.
    for (const QString &line : info.split(QLatin1Char('\n')))
        if (line.startsWith(QLatin1String("Pages:")))
            return line.mid(6).trimmed().toInt();
    return -1;
}

QList<QSizeF> PdfPageSizes(const QString &pdfFile)
{
    constexpr double kMmPerPt = 25.4 / 72.0;
    // The -f 1 -l 100000 range makes pdfinfo print one size line per page, not only a summary.
    const QString info = Run(QStringLiteral("pdfinfo"), {QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"),
                                                         QStringLiteral("100000"), pdfFile});
    static const QRegularExpression re(QStringLiteral("^Page\\s+\\d+ size:\\s+([0-9.]+) x ([0-9.]+) pts"),
                                       QRegularExpression::MultilineOption);
    QList<QSizeF> sizes;
    for (auto it = re.globalMatch(info); it.hasNext();) {
        const auto m = it.next();
        // Example: an A4 page of 595.28 x 841.89 pts becomes about 210.0 x 297.0 mm.
        sizes << QSizeF(m.captured(1).toDouble() * kMmPerPt, m.captured(2).toDouble() * kMmPerPt);
    }
    return sizes;
}

QList<TPdfWord> PdfWords(const QString &pdfFile)
{
    constexpr double kMmPerPt = 25.4 / 72.0;
    // Only page 1 is asked for, as HTML with one word element per word and coordinates in points
    // from the top left.
    const QString html = Run(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), QStringLiteral("-f"), QStringLiteral("1"),
                                                           QStringLiteral("-l"), QStringLiteral("1"), pdfFile,
                                                           QStringLiteral("-")});
    static const QRegularExpression re(QStringLiteral(
        "<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">([^<]*)</word>"));
    QList<TPdfWord> words;
    for (auto it = re.globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        const double x0 = m.captured(1).toDouble(), y0 = m.captured(2).toDouble();
        const double x1 = m.captured(3).toDouble(), y1 = m.captured(4).toDouble();
        // The box is built from two corners, with width x1-x0 and height y1-y0, all scaled to
        // millimetres. The word text is taken as it appears in the HTML.
        words << TPdfWord{m.captured(5), QRectF(x0 * kMmPerPt, y0 * kMmPerPt, (x1 - x0) * kMmPerPt, (y1 - y0) * kMmPerPt)};
    }
    return words;
}

QString DecodeBarcodes(const QString &imageFile)
{
    // The --raw flag drops the symbology prefix and -q the summary. The trim removes the final
    // newline, leaving one decoded text per line.
    return Run(QStringLiteral("zbarimg"), {QStringLiteral("--raw"), QStringLiteral("-q"), imageFile}).trimmed();
}

QString PdfFonts(const QString &pdfFile) { return Run(QStringLiteral("pdffonts"), {pdfFile}); }

QString PdfToPng(const QString &pdfFile, const QString &pngBase, int dpi)
{
    // With -singlefile the output is exactly pngBase.png, with no page number, so the name can be
    // built here. The name is returned whether or not the tool succeeded.
    Run(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"), QString::number(dpi),
                                     QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"), QStringLiteral("1"),
                                     QStringLiteral("-singlefile"), pdfFile, pngBase});
    return pngBase + QStringLiteral(".png");
}

bool InOrder(const QString &text, const QStringList &needles, QString *missing)
{
    // Each needle is searched for only after the end of the previous match, so needles must appear
    // in order and cannot overlap. For example, "abc" with {"b","a"} fails on "a".
    qsizetype from = 0;
    for (const QString &n : needles) {
        const qsizetype at = text.indexOf(n, from);
        if (at < 0) {
            if (missing)
                *missing = n;
            return false;
        }
        from = at + n.size();
    }
    return true;
}

QString WaitForSpooledPdf(const QString &dir, qint64 sinceMs, const QString &needle, int timeoutMs)
{
    const qint64 deadline = QDateTime::currentMSecsSinceEpoch() + timeoutMs;
    while (QDateTime::currentMSecsSinceEpoch() < deadline) {
        // QDir::Time lists the newest first, so the newest matching file is the one returned.
        const QFileInfoList files = QDir(dir).entryInfoList({QStringLiteral("*.pdf")}, QDir::Files, QDir::Time);
        for (const QFileInfo &fi : files) {
            // A file modified up to one second before sinceMs is still examined; anything older is
            // skipped.
            if (fi.lastModified().toMSecsSinceEpoch() + 1000 < sinceMs)
                continue;
            if (PdfToText(fi.absoluteFilePath(), false).contains(needle))
                return fi.absoluteFilePath();
        }
        // Events are processed between scans so the caller's event loop keeps working while this
        // waits, with scans 200 ms apart.
        QCoreApplication::processEvents();
        QThread::msleep(200);
    }
    return QString();
}

} // namespace pdftest
