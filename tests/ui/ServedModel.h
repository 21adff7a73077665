#pragma once

#include "../shaping/LoopbackServer.h"

#include "settings/SettingsStore.h"
#include "shaping/LocalModel.h"

#include <QCryptographicHash>

#include <algorithm>
#include <memory>

namespace tolva::test {

/// A model server on this computer for one test: a manifest of one file of `bytes` bytes, and the file. The
/// store's "ShapeManifestURL" setting points at it, as a person's own server would be set up.
inline std::unique_ptr<LoopbackServer> serveModel(SettingsStore& store, qint64 bytes)
{
    // The file is made only when it is asked for: a test that shows the size of a large model downloads nothing.
    const auto content = [bytes] { return QByteArray(bytes, 'm'); };
    QCryptographicHash digest(QCryptographicHash::Sha256);
    const QByteArray piece(1 << 20, 'm');
    for (qint64 left = bytes; left > 0; left -= piece.size())
        digest.addData(QByteArrayView(piece).first(std::min<qint64>(left, piece.size())));
    // The manifest names the file by the server's own address, known once the server listens.
    auto manifest = std::make_shared<QByteArray>();
    auto server = std::make_unique<LoopbackServer>([content, manifest](const LoopbackServer::Request& request) {
        if (request.path == "/manifest.json")
            return LoopbackServer::json(200, *manifest);
        if (request.path == "/m.gguf")
            return LoopbackServer::Reply{LoopbackServer::Mode::answer, 200, content(), {}};
        return LoopbackServer::json(404, "{}");
    });
    LocalModel::Manifest served{QStringLiteral("lumo-1-mini"), QStringLiteral("3"), {}};
    served.files.push_back({QStringLiteral("m.gguf"), server->url(QStringLiteral("/m.gguf")).toString(), bytes,
                            QString::fromLatin1(digest.result().toHex())});
    *manifest = served.encode();
    store.set(QStringLiteral("ShapeManifestURL"), server->url(QStringLiteral("/manifest.json")).toString());
    return server;
}

} // namespace tolva::test
