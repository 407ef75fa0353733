// Arbitrary bytes through the command server's own request reading (request line, headers, Content-Length,
// chunked bodies, pipelined requests), delivered as a connection's reads would deliver them: the first byte
// tells how many reads come before the rest, the next bytes how long each is. However the bytes are split, the
// requests and refusals (with their log lines) must be those read when everything arrives at once, and each
// request must be sound. The limits are small, so short inputs reach every refusal.
#include "platform/HttpRequestParser.h"

#include <QStringList>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

THttpRequestParser::TLimits SmallLimits()
{
    THttpRequestParser::TLimits limits;
    limits.maxHead = 512;
    limits.maxBody = 256;
    limits.maxChunkLine = 64;
    limits.maxTrailer = 128;
    limits.maxParams = 16;
    return limits;
}

void Fail(const char *what)
{
    std::fprintf(stderr, "fuzz_http_request: %s\n", what);
    std::abort();
}

// What came out of one connection's bytes: every request (or refusal) described, then the log lines.
QByteArrayList Read(const QByteArray &bytes, const QList<qsizetype> &reads)
{
    const THttpRequestParser::TLimits limits = SmallLimits();
    THttpRequestParser parser(limits);
    QStringList log;
    parser.log = [&log](const QString &line) { log << line; };
    qsizetype at = 0;
    for (qsizetype i = 0; i <= reads.size(); ++i) {
        const qsizetype n = i < reads.size() ? std::min(reads[i], bytes.size() - at) : bytes.size() - at;
        parser.Append(bytes.constData() + at, n);
        at += n;
        parser.Advance();
        if (parser.pos < 0 || parser.pos > parser.in.size() || parser.left < 0)
            Fail("read position out of the bytes");
    }
    parser.InputEnded();

    QByteArrayList out;
    bool closed = false;
    for (const THttpRequest &r : parser.ready) {
        if (closed)
            Fail("something read after a refusal or a closing request");
        closed = r.refusal != 0 || !r.keepAlive;
        if (r.refusal) {
            out << "refused " + QByteArray::number(r.refusal);
            continue;
        }
        if (r.method.isEmpty() || r.target.isEmpty())
            Fail("a request without method or target");
        if (r.body.size() > limits.maxBody || r.declared > limits.maxBody)
            Fail("a body past the limit");
        if (r.chunked ? r.declared != -1 : r.body.size() != std::max<qint64>(r.declared, 0))
            Fail("a body that is not the length declared");
        if (r.charge != r.body.size() + r.headBytes)
            Fail("a request's charge is not its bytes");
        out << r.method + ' ' + r.target + (r.keepAlive ? " keep" : " close") + (r.expectContinue ? " expect" : "")
                + (r.chunked ? " chunked " : " length ") + QByteArray::number(r.declared) + " type=" + r.contentType
                + " allow=" + r.allowHeaders + " head=" + QByteArray::number(r.headBytes) + " body=" + r.body.toHex();
        THttpRequest copy = r;
        const THttpRequestInfo info = THttpRequestParser::Decode(copy);
        if (info.Params.size() > limits.maxParams)
            Fail("more parameters than the limit");
    }
    for (const QString &line : log)
        out << "log " + line.toUtf8();
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const qsizetype count = std::min<qsizetype>(data[0] % 16, qsizetype(size) - 1);
    QList<qsizetype> reads;
    for (qsizetype i = 0; i < count; ++i)
        reads << data[1 + i];
    const QByteArray bytes(reinterpret_cast<const char *>(data) + 1 + count, qsizetype(size) - 1 - count);

    const QByteArrayList whole = Read(bytes, {});
    const QByteArrayList split = Read(bytes, reads);
    if (split != whole) {
        std::fprintf(stderr, "at once:\n%s\nsplit:\n%s\n", whole.join('\n').constData(), split.join('\n').constData());
        Fail("the split changed what was read");
    }
    return 0;
}
