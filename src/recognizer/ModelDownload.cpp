/*
 * Brings a list of files into one folder, each checked by size and SHA-256 before it counts as
 * done. fetch walks the list in order and hands an incomplete file to fetchOne, which asks for the
 * missing tail and appends it to what is on disk. A file that passes its digest gets an empty
 * companion ending in .verified, and later calls go by the size and that stamp instead of hashing
 * again. Cancellation comes through the progress callback, which is called between files and on a
 * timer during a transfer.
 */
#include "ModelDownload.h"

#include "base/Files.h"
#include "platform/Transcriber.h"

#include <QCryptographicHash>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

namespace tolva::recognizer {

namespace {

Error cancelledError() { return transcriberError(TranscriberCode::cancelled, QStringLiteral("cancelled")); }

} // namespace

ModelDownload::ModelDownload(QString baseUrl, QString folder)
    : m_baseUrl(std::move(baseUrl)), m_folder(std::move(folder))
{
    // fetchOne puts its own slash between the address and the file name.
    while (m_baseUrl.endsWith(QLatin1Char('/')))
        m_baseUrl.chop(1);
}

QByteArray ModelDownload::digest(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file))
        return {};
    // toHex gives lower case, which is why fetch lowers the expected digest before comparing.
    return hash.result().toHex();
}

Result<void> ModelDownload::fetch(const std::vector<RemoteFile>& files, const Progress& progress)
{
    if (auto made = Files::makeFolder(m_folder); !made)
        return made;
    std::int64_t total = 0;
    for (const auto& f : files)
        total += f.size;
    std::int64_t before = 0;
    for (const auto& f : files) {
        const QString path = QDir(m_folder).filePath(f.name);
        // A file of full length without its stamp also goes this way: fetchOne returns without a
        // request and the digest decides. This covers a run that stopped between the last byte and
        // the stamp.
        if (QFileInfo(path).size() != f.size || !QFileInfo::exists(path + QStringLiteral(".verified"))) {
            if (auto fetched = fetchOne(f, before, total, progress); !fetched)
                return fetched;
            // An unreadable file gives an empty digest and so counts as damaged too.
            if (digest(path) != f.sha256.toLower()) {
                (void)Files::remove(path);
                return failure(Error::plain(
                    f.name + QStringLiteral(" arrived damaged (its digest is wrong); it will be fetched again.")));
            }
            if (auto stamped = Files::writeAtomically(path + QStringLiteral(".verified"), QByteArrayView()); !stamped)
                return stamped;
        }
        before += f.size;
        if (progress && !progress(before, total))
            return failure(cancelledError());
    }
    return {};
}

Result<void> ModelDownload::fetchOne(const RemoteFile& f, std::int64_t before, std::int64_t total,
                                     const Progress& progress)
{
    const QString path = QDir(m_folder).filePath(f.name);
    QFile out(path);
    // ReadWrite keeps the bytes already there, which a resumed transfer builds on; WriteOnly alone
    // would empty the file.
    if (!out.open(QIODevice::ReadWrite))
        return failure(Error::plain(path + QStringLiteral(": ") + out.errorString()));
    std::int64_t have = out.size();
    if (have > f.size) {
        out.resize(0);
        have = 0;
    }
    if (have == f.size)
        return {};

    QNetworkAccessManager manager;
    QNetworkRequest request(QUrl(m_baseUrl + QLatin1Char('/') + f.name));
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setRawHeader("User-Agent", "Tolva");
    // Byte ranges count from zero: with 1000 bytes on disk, 0 to 999 are there and the request
    // says bytes=1000-.
    if (have > 0)
        request.setRawHeader("Range", "bytes=" + QByteArray::number(static_cast<qint64>(have)) + '-');
    request.setTransferTimeout(60000);
    QNetworkReply* reply = manager.get(request);

    QEventLoop loop;
    QString error;
    bool started = false;
    bool cancelled = false;
    // Looks at the status once, before the first byte is written, and settles whether the body
    // continues the file or replaces it.
    auto begin = [&]() -> bool {
        if (started)
            return true;
        started = true;
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (status == 206) {
            // The file was opened at position 0, so without the seek the tail would overwrite the
            // start.
            out.seek(have);
            return true;
        }
        if (status == 200) { // the server sends the whole file: start again
            out.resize(0);
            have = 0;
            return true;
        }
        error = f.name + QStringLiteral(": the server answered ") + QString::number(status) + QLatin1Char('.');
        reply->abort();
        return false;
    };
    QObject::connect(reply, &QNetworkReply::readyRead, &loop, [&] {
        if (!begin())
            return;
        const QByteArray chunk = reply->readAll();
        if (out.write(chunk) != chunk.size()) {
            error = path + QStringLiteral(": ") + out.errorString();
            reply->abort();
            return;
        }
        have += chunk.size();
        if (have > f.size) {
            error = f.name + QStringLiteral(" is larger than expected.");
            reply->abort();
        }
    });
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        // The abort makes the reply finish, and that ends the loop below.
        if (progress && !progress(before + have, total)) {
            cancelled = true;
            reply->abort();
        }
    });
    tick.start(200);
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    tick.stop();
    const bool answered = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
    if (!started && answered && !cancelled)
        begin(); // an answer without a body, such as "not found"
    if (started && error.isEmpty() && !cancelled)
        out.write(reply->readAll());
    out.close();
    const auto networkError = reply->error();
    const QString networkText = reply->errorString();
    reply->deleteLater();
    // An abort leaves a network error of its own, so the cancellation and the text set above are
    // looked at before it.
    if (cancelled)
        return failure(cancelledError());
    if (!error.isEmpty())
        return failure(Error::plain(error));
    if (networkError != QNetworkReply::NoError)
        return failure(Error::plain(f.name + QStringLiteral(": ") + networkText));
    // Measured after the close, so that buffered bytes are counted.
    if (QFileInfo(path).size() != f.size)
        return failure(Error::plain(f.name + QStringLiteral(" ended early; the next try goes on from there.")));
    return {};
}

} // namespace tolva::recognizer
