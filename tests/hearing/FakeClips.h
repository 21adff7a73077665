#pragma once

#include "base/Files.h"
#include "hearing/ClipTranscriber.h"

#include <QHash>

#include <atomic>
#include <functional>
#include <mutex>
#include <sys/stat.h>

namespace tolva::test {

/// Writes a small file for every clip and remembers what each was to say; one voice can be made to fail.
class FakeVoice : public ClipVoice {
public:
    [[nodiscard]] QString extension() const override { return QStringLiteral("wav"); }
    std::vector<bool> sayAll(const std::vector<Request>& requests, double) override
    {
        std::vector<bool> out;
        std::lock_guard lock(mutex);
        for (const Request& r : requests) {
            struct stat info {};
            if (::stat(Paths::parent(r.clip).toLocal8Bit().constData(), &info) == 0)
                folderModes.push_back(info.st_mode & 0777);
            folders.append(Paths::parent(r.clip));
            const bool failed = r.voice == failingVoice || failNext.fetch_sub(1) > 0;
            const bool ok = !failed && Files::writeAtomically(r.clip, "RIFF").has_value();
            if (ok)
                said.insert(r.clip, r.text);
            out.push_back(ok);
        }
        return out;
    }
    std::mutex mutex;
    QString failingVoice;
    /// The next this many clips fail.
    std::atomic<int> failNext{0};
    QHash<QString, QString> said;
    QStringList folders;
    std::vector<unsigned> folderModes;
};

/// Hears what the fake voice said, passed through `heard`.
class FakeTranscriber : public ClipTranscriber {
public:
    explicit FakeTranscriber(FakeVoice& voice) : m_voice(voice) {}
    [[nodiscard]] QString engineName() const override { return name; }
    [[nodiscard]] QStringList supportedLocales() const override { return {QStringLiteral("en_US")}; }
    std::optional<QString> transcribe(const Path& clip, const QString&) override
    {
        ++calls;
        QString text;
        {
            std::lock_guard lock(m_voice.mutex);
            text = m_voice.said.value(clip);
        }
        return heard ? heard(text) : text;
    }
    std::function<QString(const QString&)> heard;
    /// Changed only while no sweep runs.
    QString name = QStringLiteral("fake.engine");
    std::atomic<int> calls{0};

private:
    FakeVoice& m_voice;
};

} // namespace tolva::test
