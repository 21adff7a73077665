#pragma once

#include "platform/Transcriber.h"

#include <QString>

#include <functional>

namespace ov {
class Model;
}

namespace tolva::recognizer {

/// Where the prepared model lives and how it gets there: fetched from the model hub at a pinned
/// revision, checked, turned into the recogniser's networks, checked again, and moved into place
/// in one step. Nothing half-made is ever taken for a model.
class ModelStore {
public:
    static constexpr const char* repository = "nvidia/parakeet-tdt-0.6b-v3";
    static constexpr const char* revision = "541d1f99c6b0c3cd0b11a95167540bb8edefd82b";
    static constexpr const char* manifestFile = "model.json";

    /// `folder` is the prepared model's folder, normally `defaultFolder()`.
    explicit ModelStore(QString folder);

    /// `$XDG_DATA_HOME/Tolva/Speech`.
    [[nodiscard]] static QString defaultFolder();
    /// The hub's address, `HF_ENDPOINT` when set.
    [[nodiscard]] static QString endpoint();

    [[nodiscard]] const QString& folder() const { return m_folder; }

    /// Whether the folder holds a model prepared by this version of the program.
    [[nodiscard]] bool ready() const;

    /// Whether the folder holds a model prepared by an earlier version that `repair` brings up to date
    /// without downloading anything: one with the attention biases the other way round, or whose encoder's
    /// narrow matrices are not widened or its projections not joined yet.
    [[nodiscard]] bool repairable() const;

    /// Brings a model prepared by an earlier version up to date in place, when that needs no download;
    /// does nothing to a ready one. Each file is replaced whole and the manifest last, so an interrupted
    /// repair leaves the old model or the new one, and the next repair finishes it.
    [[nodiscard]] Result<void> repair() const;

    /// The prepared encoder `xml`, with the attention biases of every layer paired as the checkpoint was
    /// trained; unchanged when they are already. Fails on a network that is not the recogniser's.
    [[nodiscard]] static Result<QByteArray> pairAttentionBiases(const QByteArray& xml);

    /// Takes the folder for no model, so that the next `prepare` makes it anew: for a model that does not load.
    void forget() const;

    /// Downloads (resuming), prepares and installs the model. The download is kept in a sibling
    /// working folder until the model is in place.
    [[nodiscard]] Result<void> prepare(const std::function<void(const SpeechModelProgress&)>& progress,
                                       const CancelToken& cancel) const;

    /// Builds the networks from weights already at hand into `target` and checks them there.
    [[nodiscard]] static Result<void> build(const QString& weights, const QString& tokenizer, const QString& target,
                                            const std::function<bool(double)>& progress);

private:
    [[nodiscard]] Result<void> install(const QString& staging) const;
    /// Puts the model together again beside its folder with `network` as its encoder, and moves it into place.
    [[nodiscard]] Result<void> replaceEncoder(const ov::Model& network) const;

    QString m_folder;
};

} // namespace tolva::recognizer
