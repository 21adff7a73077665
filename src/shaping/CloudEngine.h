#pragma once

#include "shaping/Shape.h"

#include <QJsonObject>
#include <QUrl>

#include <functional>

namespace tolva {

/// Shapes a finished dictation with the cloud shaping service: a POST of the text to "api/shape" with the user's
/// access key, raced against the text's budget. Every ending is an outcome; nothing is thrown or logged here.
class CloudEngine : public ShapeEngine {
public:
    struct Options {
        /// The user's access key, read when each request is built (off the main thread); nothing when unset.
        std::function<std::optional<QString>()> key;
        /// The service's base address; empty takes it from the settings and the build.
        QUrl base;
    };

    CloudEngine();
    explicit CloudEngine(Options options);

    [[nodiscard]] QString name() const override { return QStringLiteral("cloud"); }
    [[nodiscard]] Task<std::optional<QString>> shape(const QString& text, const ShapeOptions& options,
                                                     const std::optional<AppTarget>& app, const QStringList& names,
                                                     const std::optional<QString>& locale, double timeout,
                                                     const CancelToken& cancel) override;
    [[nodiscard]] Task<Shape::Outcome> outcome(const QString& text, const std::optional<QString>& locale,
                                               const ShapeOptions& options,
                                               const std::optional<AppTarget>& app) override;
    /// A HEAD request without the key, at most once in 20 s, so that the connection is ready.
    void prewarm() override;

    /// The base address: "ShapeBaseURL" when it is https, or http towards this computer; none when it is plain
    /// http towards another (refused, and logged); else the build's.
    [[nodiscard]] static QUrl base();
    [[nodiscard]] static QUrl shapeURL(const QUrl& base);
    [[nodiscard]] static QJsonObject body(const QString& text, const std::optional<QString>& locale,
                                          const QStringList& names, const ShapeOptions& options,
                                          const std::optional<AppTarget>& app);

    /// How one exchange ended, as the network gave it.
    struct Reply {
        enum class Transport { ok, offline, network };
        Transport transport = Transport::ok;
        int status = 0;
        std::optional<QByteArray> body;
    };
    /// Reads the reply to the text `input`.
    [[nodiscard]] static Shape::Outcome answer(const QString& input, const QStringList& dictionary, const Reply& reply,
                                               qint64 ms);

private:
    [[nodiscard]] QUrl baseAddress() const;
    Options m_options;
};

} // namespace tolva
