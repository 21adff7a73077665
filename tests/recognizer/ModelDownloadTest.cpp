/*
 * Runs downloads against a small HTTP server inside the test process and compares the file on disk
 * with the bytes served. The server works through signals on the thread that created it, so it
 * answers only while that thread handles events. Each test picks how the server behaves, fetches
 * into a temporary folder, then looks at the result, the file and the Range headers the server
 * recorded. Those headers show whether a transfer started afresh, resumed or was skipped.
 */
#include "recognizer/ModelDownload.h"
#include "platform/Transcriber.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace tolva;
using namespace tolva::recognizer;

namespace {

/// A small file server on the loopback interface that can misbehave in the ways a real one does.
class FileServer {
public:
    // IgnoresRange answers a resume request with the whole body and status 200, CutsOff sends half
    // of what it announced, and Missing answers 404.
    enum class Mode { Honest, IgnoresRange, CutsOff, Missing };

    explicit FileServer(QByteArray body) : m_body(std::move(body))
    {
        // With no port given the system picks a free one, which url() reads back, so the server
        // must be listening before url() is called.
        m_server.listen(QHostAddress::LocalHost);
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            while (auto* socket = m_server.nextPendingConnection())
                serve(socket);
        });
    }

    QString url() const { return QStringLiteral("http://127.0.0.1:%1/repo").arg(m_server.serverPort()); }

    Mode mode = Mode::Honest;
    QList<QByteArray> ranges; // the Range header of every request, empty when there was none

private:
    void serve(QTcpSocket* socket)
    {
        // A request may arrive in several pieces, so the buffer is shared with the handler and
        // outlives this call. Nothing is answered until the blank line that ends the headers is
        // in.
        auto request = std::make_shared<QByteArray>();
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, request] {
            request->append(socket->readAll());
            if (!request->contains("\r\n\r\n"))
                return;
            QByteArray range;
            for (const auto& line : request->split('\n'))
                if (line.toLower().startsWith("range:"))
                    range = line.mid(6).trimmed();
            ranges << range;
            qint64 from = 0;
            // For "bytes=1000-" the dash is at index 10, so four characters after the prefix are
            // read, giving 1000. Without a Range header the offset stays 0 and the whole body is
            // sent.
            if (range.startsWith("bytes="))
                from = range.mid(6, range.indexOf('-') - 6).toLongLong();
            QByteArray head;
            QByteArray body = m_body;
            if (mode == Mode::Missing) {
                head = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n";
                body.clear();
            } else if (from > 0 && mode != Mode::IgnoresRange) {
                body = m_body.mid(from);
                head = "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes " + QByteArray::number(from) + '-' +
                       QByteArray::number(m_body.size() - 1) + '/' + QByteArray::number(m_body.size()) + "\r\n";
            } else {
                head = "HTTP/1.1 200 OK\r\n";
            }
            head += "Content-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n";
            // Cut only after Content-Length was written from the full body: 300000 bytes are
            // announced and 150000 sent, which lets the client notice the loss.
            if (mode == Mode::CutsOff)
                body = body.left(body.size() / 2);
            socket->write(head + body);
            // Closes only once the pending bytes are written; the disconnected signal then deletes
            // the socket.
            socket->disconnectFromHost();
        });
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }

    QByteArray m_body;
    QTcpServer m_server;
};

QByteArray content()
{
    QByteArray out;
    // The i / 7 term keeps the pattern from repeating every 256 bytes, so pieces joined at a wrong
    // offset are more likely to show.
    for (int i = 0; i < 300000; ++i)
        out.append(static_cast<char>((i * 31 + i / 7) & 0xff));
    return out;
}

RemoteFile describe(const QByteArray& body, const char* name = "weights.bin")
{
    return {QString::fromLatin1(name), body.size(), QCryptographicHash::hash(body, QCryptographicHash::Sha256).toHex()};
}

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST(ModelDownload, FetchesAndChecksAFile)
{
    const auto body = content();
    FileServer server(body);
    QTemporaryDir dir;
    // Starts below zero so that a first report of 0 bytes passes the check that progress never
    // goes back.
    std::int64_t last = -1, total = 0;
    ModelDownload download(server.url(), dir.path());
    const auto fetched = download.fetch({describe(body)}, [&](std::int64_t done, std::int64_t all) {
        EXPECT_GE(done, last);
        last = done;
        total = all;
        return true;
    });
    EXPECT_TRUE(fetched) << fetched.error().message.toStdString();
    EXPECT_EQ(readAll(dir.filePath(QStringLiteral("weights.bin"))), body);
    EXPECT_EQ(last, body.size());
    EXPECT_EQ(total, body.size());
    // A second fetch finds the checked file and asks the server for nothing.
    EXPECT_TRUE(download.fetch({describe(body)}, {}));
    EXPECT_EQ(server.ranges.size(), 1);
}

TEST(ModelDownload, ResumesWhatAnEarlierTryLeft)
{
    const auto body = content();
    // Both servers must lead to the same file. When the range is ignored the reply starts at byte
    // 0, so appending it to the 1000 bytes kept would give 301000.
    for (auto mode : {FileServer::Mode::Honest, FileServer::Mode::IgnoresRange}) {
        FileServer server(body);
        server.mode = mode;
        QTemporaryDir dir;
        QFile partial(dir.filePath(QStringLiteral("weights.bin")));
        ASSERT_TRUE(partial.open(QIODevice::WriteOnly));
        partial.write(body.left(1000));
        partial.close();
        const auto fetched = ModelDownload(server.url(), dir.path()).fetch({describe(body)}, {});
        EXPECT_TRUE(fetched) << fetched.error().message.toStdString();
        ASSERT_EQ(server.ranges.size(), 1);
        EXPECT_EQ(server.ranges[0], QByteArray("bytes=1000-"));
        EXPECT_EQ(readAll(dir.filePath(QStringLiteral("weights.bin"))), body);
    }
}

TEST(ModelDownload, AnInterruptedTransferGoesOnNextTime)
{
    const auto body = content();
    FileServer server(body);
    server.mode = FileServer::Mode::CutsOff;
    QTemporaryDir dir;
    ModelDownload download(server.url(), dir.path());
    EXPECT_FALSE(download.fetch({describe(body)}, {}));
    // How much reaches the disk before the cut isn't fixed, so the size is measured here and the
    // next request must start exactly there.
    const auto kept = QFile(dir.filePath(QStringLiteral("weights.bin"))).size();
    EXPECT_GT(kept, 0);
    EXPECT_LT(kept, body.size());
    server.mode = FileServer::Mode::Honest;
    const auto fetched = download.fetch({describe(body)}, {});
    EXPECT_TRUE(fetched) << fetched.error().message.toStdString();
    EXPECT_EQ(server.ranges.last(), "bytes=" + QByteArray::number(kept) + '-');
    EXPECT_EQ(readAll(dir.filePath(QStringLiteral("weights.bin"))), body);
}

TEST(ModelDownload, ADamagedOrMissingFileIsAnError)
{
    const auto body = content();
    FileServer server(body);
    QTemporaryDir dir;
    auto wrong = describe(body);
    // A well-formed digest of the right length that doesn't match, while name and size are
    // correct, so only the checksum can refuse the file.
    wrong.sha256 = QByteArray(64, 'a');
    auto fetched = ModelDownload(server.url(), dir.path()).fetch({wrong}, {});
    ASSERT_FALSE(fetched);
    EXPECT_TRUE(fetched.error().message.contains(QStringLiteral("damaged"))) << fetched.error().message.toStdString();
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("weights.bin")))); // fetched afresh next time

    server.mode = FileServer::Mode::Missing;
    fetched = ModelDownload(server.url(), dir.path()).fetch({describe(body)}, {});
    ASSERT_FALSE(fetched);
    EXPECT_TRUE(fetched.error().message.contains(QStringLiteral("404"))) << fetched.error().message.toStdString();
}

TEST(ModelDownload, FetchesOnAThreadOfItsOwn)
{
    // The engine prepares its model on a plain thread, away from Qt's main loop.
    const auto body = content();
    FileServer server(body);
    QTemporaryDir dir;
    std::atomic_bool finished = false;
    Result<void> fetched;
    std::thread worker([&] {
        fetched = ModelDownload(server.url(), dir.path()).fetch({describe(body)}, {});
        finished = true;
    });
    // This loop has to come before join(): blocking here first would stop the server and leave the
    // worker waiting for its answer. The result is read only after join().
    while (!finished) // the server answers on this thread
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    worker.join();
    EXPECT_TRUE(fetched) << fetched.error().message.toStdString();
    EXPECT_EQ(readAll(dir.filePath(QStringLiteral("weights.bin"))), body);
}

TEST(ModelDownload, ReturningFalseFromProgressCancels)
{
    const auto body = content();
    FileServer server(body);
    QTemporaryDir dir;
    const auto fetched =
        ModelDownload(server.url(), dir.path()).fetch({describe(body)}, [](std::int64_t, std::int64_t) {
            // Refuses at the first report. The error must carry the cancelled code, which tells a
            // stop by the caller from a failed transfer.
            return false;
        });
    ASSERT_FALSE(fetched);
    EXPECT_TRUE(tolva::isTranscriberError(fetched.error(), tolva::TranscriberCode::cancelled));
}
