#pragma once

#include <QByteArray>
#include <QObject>
#include <QTcpServer>
#include <QTimer>
#include <QUrl>

#include <functional>
#include <memory>
#include <vector>

namespace tolva::test {

/// An HTTP server on 127.0.0.1 for one test, answering each request as the test scripts it: a whole answer,
/// silence, garbage, or an answer that never ends. It keeps what it was asked.
class LoopbackServer : public QObject {
public:
    struct Request {
        QByteArray method;
        QByteArray path;
        QByteArray headers;
        QByteArray body;
    };
    enum class Mode { answer, silence, garbage, endless, close };
    struct Reply {
        Mode mode = Mode::answer;
        int status = 200;
        QByteArray body;
        QByteArray extraHeaders;
    };
    using Script = std::function<Reply(const Request&)>;

    explicit LoopbackServer(Script script);
    ~LoopbackServer() override;

    [[nodiscard]] QUrl url(const QString& path = {}) const;
    [[nodiscard]] const std::vector<Request>& requests() const { return m_requests; }

    static Reply json(int status, const QByteArray& body)
    {
        return {Mode::answer, status, body, "Content-Type: application/json\r\n"};
    }

private:
    void serve(QTcpSocket* socket);
    Script m_script;
    QTcpServer m_server;
    std::vector<Request> m_requests;
};

} // namespace tolva::test
