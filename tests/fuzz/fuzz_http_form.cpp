// Random bytes as a form body (what any page on this machine can post to the agent): decoding must never
// fail, and what it decodes must survive being encoded and decoded again unchanged.
#include "platform/HttpCommandServer.h"

#include <QUrl>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray body(reinterpret_cast<const char *>(data), qsizetype(size));
    const QList<QPair<QString, QString>> params = DecodeFormParams(body);

    QByteArray again;
    for (const auto &p : params) {
        if (!again.isEmpty())
            again += '&';
        again += QUrl::toPercentEncoding(p.first) + '=' + QUrl::toPercentEncoding(p.second);
    }
    // Empty names with empty values vanish on the way back ("=" alone is an empty pair, "" is none).
    QList<QPair<QString, QString>> expected;
    for (const auto &p : params)
        if (!p.first.isEmpty() || !p.second.isEmpty())
            expected.append(p);
    QList<QPair<QString, QString>> roundTrip;
    for (const auto &p : DecodeFormParams(again))
        if (!p.first.isEmpty() || !p.second.isEmpty())
            roundTrip.append(p);
    if (roundTrip != expected)
        std::abort();

    THttpRequestInfo info;
    info.Params = params;
    if (!params.isEmpty() && info.Param(params.first().first) != params.first().second)
        std::abort();
    return 0;
}
