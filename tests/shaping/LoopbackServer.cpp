/*
 * Accepts connections on a free local port, gathers the bytes of each until a whole request is
 * there, records it and sends what the test's script chooses. Everything runs from Qt signals, so
 * an exchange moves on only while the thread's event loop runs. A request is recorded before the
 * script is asked, so requests() already holds it when the reply goes out.
 */
#include "LoopbackServer.h"

#include <QTcpSocket>

#include <gtest/gtest.h>

namespace tolva::test {
namespace {

// A bound on every test exchange: nothing a test sends or expects is larger.
constexpr qsizetype requestLimit = 4 * 1024 * 1024;

QByteArray reasonOf(int status)
{
    switch (status) {
    case 200: return "OK";
    case 302: return "Found";
    case 404: return "Not Found";
    default: return "Status";
    }
}

} // namespace

LoopbackServer::LoopbackServer(Script script) : m_script(std::move(script))
{
    EXPECT_TRUE(m_server.listen(QHostAddress::LocalHost)) << "the loopback server could not listen";
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = m_server.nextPendingConnection())
            serve(socket);
    });
}

LoopbackServer::~LoopbackServer() { m_server.close(); }

QUrl LoopbackServer::url(const QString& path) const
{
    // listen() was given no port, so the system picked one, and the address has to be built from
    // the port in use.
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path));
}

void LoopbackServer::serve(QTcpSocket* socket)
{
    // A request may arrive in pieces over several readyRead signals; the lambda keeps this buffer
    // alive between them.
    auto buffer = std::make_shared<QByteArray>();
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
        *buffer += socket->readAll();
        if (buffer->size() > requestLimit) {
            socket->abort();
            return;
        }
        const qsizetype headEnd = buffer->indexOf("\r\n\r\n");
        if (headEnd < 0)
            return;
        const QByteArray head = buffer->left(headEnd);
        qsizetype length = 0;
        for (const QByteArray& line : head.split('\n'))
            if (line.toLower().startsWith("content-length:"))
                length = line.mid(15).trimmed().toLongLong();
        // The 4 is the blank line after the head: with headEnd at 100 and a Content-Length of 20,
        // nothing is answered before 124 bytes are in.
        if (buffer->size() < headEnd + 4 + length)
            return;
        Request request;
        const QList<QByteArray> first = head.left(head.indexOf("\r\n")).split(' ');
        request.method = first.value(0);
        request.path = first.value(1);
        request.headers = head;
        request.body = buffer->mid(headEnd + 4, length);
        buffer->remove(0, headEnd + 4 + length);
        m_requests.push_back(request);
        const Reply reply = m_script(request);
        switch (reply.mode) {
        case Mode::silence: return;
        case Mode::close: socket->disconnectFromHost(); return;
        case Mode::garbage:
            socket->write("\x01\x02 not http at all \xff\r\n\r\n");
            socket->disconnectFromHost();
            return;
        case Mode::endless: {
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n\r\n");
            // As a child of the socket, the timer is deleted with it, so the stream ends when the
            // client hangs up.
            auto* drip = new QTimer(socket);
            connect(drip, &QTimer::timeout, socket, [socket] { socket->write(QByteArray(64 * 1024, 'x')); });
            drip->start(5);
            return;
        }
        case Mode::answer: break;
        }
        QByteArray out = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reasonOf(reply.status) + "\r\n";
        out += reply.extraHeaders;
        out += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\nConnection: close\r\n\r\n";
        // A HEAD request gets the body's length in the headers but not the body.
        if (request.method != "HEAD")
            out += reply.body;
        socket->write(out);
        socket->disconnectFromHost();
    });
}

} // namespace tolva::test
