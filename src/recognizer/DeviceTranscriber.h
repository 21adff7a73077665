#pragma once

#include "platform/AudioFiles.h"
#include "platform/Transcriber.h"

#include <memory>

namespace tolva::recognizer {

/// The speech interface on this computer: Parakeet on OpenVINO with Silero's voice detector.
/// One resident model and one worker serve every take; live streams go before files, and a file
/// gives way between its windows.
class DeviceTranscriber final : public Transcriber {
public:
    /// Reads an audio file for recognition, normally `AudioFiles::readForRecognition`. Its errors
    /// reach the caller as they are (a file without a narration track, for one).
    using AudioReader = std::function<Result<HeardAudio>(const Path& path)>;

    struct Config {
        QString modelFolder;       ///< the prepared model; empty: the user's default
        QString voiceDetectorFile; ///< empty: the one installed with the program
        int threads = 0;           ///< inference threads; 0 lets OpenVINO choose
        AudioReader readAudio;     ///< empty: WAVE files only
    };

    explicit DeviceTranscriber(Config config);
    ~DeviceTranscriber() override;

    static constexpr const char* name = "parakeet-tdt-0.6b-v3.openvino";

    [[nodiscard]] QString engineName() const override;
    [[nodiscard]] QStringList supportedLocales() const override;
    [[nodiscard]] SpeechModelState modelState() const override;
    void prepareModel(std::function<void(const SpeechModelProgress&)> progress, std::function<void(Result<void>)> done,
                      CancelToken cancel) override;
    void transcribeFile(const QString& path, const QString& locale, CancelToken cancel,
                        std::function<void(RecognitionResult)> done) override;
    void transcribeSamples(std::vector<float> samples, const QString& locale, CancelToken cancel,
                           std::function<void(RecognitionResult)> done) override;
    [[nodiscard]] std::unique_ptr<LiveRecognition> live(const QString& locale, LiveCallbacks callbacks) override;

    /// Loads the model now rather than on the first take. Waits for the worker: not from a callback.
    [[nodiscard]] Result<void> load();

    struct Worker;

private:
    std::shared_ptr<Worker> m_worker;
};

} // namespace tolva::recognizer
