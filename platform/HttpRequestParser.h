#pragma once

// The command server's reading of one connection, apart from its socket. Only the server and its fuzz target
// include this; callers of the server see HttpCommandServer.h.

#include "platform/HttpCommandServer.h"

#include <QByteArray>
#include <QString>

#include <deque>
#include <functional>

// One request read whole, or a refusal answered in its place.
struct THttpRequest
{
    QByteArray method;
    QByteArray target;
    bool keepAlive = true;
    bool expectContinue = false;
    bool chunked = false;
    qint64 declared = -1;          // Content-Length; -1 when none was given
    QByteArray contentType;
    QByteArray allowHeaders;       // what a preflight asks for
    QByteArray body;
    qint64 headBytes = 0;
    qint64 charge = 0;             // bytes counted against the bound while it waits and is handled
    int refusal = 0;               // the status answered in its place
};

// The bytes of one connection in, as they arrive; its requests out, read whole and in the order sent: request
// line and headers, Content-Length or chunked body, one request after another (pipelined). A request that
// cannot be taken ends the reading: a refusal (its status, logged) takes its place after the requests before
// it. However the bytes are split between reads, the requests and refusals that come out are the same.
class THttpRequestParser
{
public:
    enum Phase { Head, Body, ChunkSize, ChunkData, ChunkEnd, Trailers };

    // What one request may take; the server's own by default.
    struct TLimits
    {
        qint64 maxHead = THttpCommandServer::MaxHeadSize;
        qint64 maxBody = THttpCommandServer::MaxBodySize;
        qint64 maxChunkLine = 4096;    // a chunk's size line, extensions included
        qint64 maxTrailer = 64 * 1024; // the trailer lines after the last chunk, together
        int maxParams = THttpCommandServer::MaxFormParams;
    };

    THttpRequestParser() = default;
    explicit THttpRequestParser(const TLimits &limits) : m_limits(limits) {}

    // Writes a refusal's log line.
    std::function<void(const QString &)> log;
    // True when the bytes held would now take the bound on bytes in flight (over every connection) past it;
    // asked before each step, so no more than what was just read goes past. Unset: no such bound.
    std::function<bool()> overBound;

    // Bytes just read; dropped once reading has stopped.
    void Append(const char *data, qsizetype size);
    // Reads what arrived as far as the bytes go.
    void Advance();
    // The client sends nothing more: half a request is refused (400), as it can no longer be completed.
    void InputEnded();
    // Answers the status after the requests already read, and reads no more.
    void Refuse(int status, const QString &logLine);
    // Further bytes are dropped.
    void StopReading();
    // Drops the request being read, and reads no more.
    void DropPartial();
    // Part of a request has come, and not the rest.
    bool HasPartial() const { return !discard && (started || pos < in.size()); }
    // The bytes read and not yet parsed that the bound on bytes in flight counts: those of the part being read
    // (the head, as it will be charged once parsed when it has come whole; the chunk; the line). A declared
    // body's are counted by its length; bytes further on, read along with them, count once the reading reaches
    // them, so what a refusal names (the head or the body) does not depend on how the bytes were split between
    // reads. Once Advance has returned, every byte not parsed.
    qint64 Unread() const;

    static QString IncompleteMessage();
    // The request as the command handler sees it (its body is released).
    static THttpRequestInfo Decode(THttpRequest &r);

    QByteArray in;                 // bytes read and not yet parsed start at `pos`
    qsizetype pos = 0;
    mutable qsizetype scanned = 0; // where the search for the end of the head goes on
    Phase phase = Head;
    THttpRequest cur;              // the request being read, once its head was parsed
    bool started = false;
    qint64 left = 0;               // of the body or the chunk
    qint64 trailerBytes = 0;
    bool continueSent = false;
    std::deque<THttpRequest> ready; // read whole, waiting for their turn
    qint64 readyCharge = 0;
    bool discard = false;          // further bytes are read and dropped
    bool refused = false;

private:
    qsizetype HeadEnd() const;
    void ReadChunkSize(qsizetype lineEnd);
    void Complete();
    void RefuseChunk();

    TLimits m_limits;
};
