#pragma once

#include "base/Geometry.h"
#include "settings/HoldKey.h"
#include "settings/KeepAudioSetting.h"
#include "settings/KeyCombo.h"
#include "settings/Theme.h"

#include <QString>

#include <array>
#include <functional>
#include <optional>

namespace tolva {

class SettingsStore;

/// The engine that reshapes dictated text.
enum class ShapeModel { none, cloud, local };
[[nodiscard]] QString rawValue(ShapeModel model);
[[nodiscard]] std::optional<ShapeModel> shapeModelFromRawValue(QStringView raw);

/// The one typed door to the user's settings. Each accessor reads the store on every call and turns a missing or
/// malformed value into its default; each setter writes the stored form.
class Settings {
public:
    enum class PenColor { blue, red, green, yellow, white };
    static constexpr std::array<PenColor, 5> penColorCases{PenColor::blue, PenColor::red, PenColor::green,
                                                           PenColor::yellow, PenColor::white};
    /// The order of the colour row in older versions, which stored a position under "penColorIndex".
    static constexpr std::array<PenColor, 5> penColorOldRow{PenColor::red, PenColor::blue, PenColor::green,
                                                            PenColor::yellow, PenColor::white};
    [[nodiscard]] static QString rawValue(PenColor color);
    [[nodiscard]] static std::optional<PenColor> penColorFromRawValue(QStringView raw);
    [[nodiscard]] static Rgba color(PenColor color);

    static constexpr std::array<double, 3> penWidths{3, 6, 10};
    static constexpr std::array<double, 4> fadeHolds{1, 3, 6, 0};

    /// Migrates the keys of older versions, then registers the defaults. Runs once at start-up.
    static void registerDefaults();

    [[nodiscard]] static PenColor penColorName();
    static void setPenColorName(PenColor color);
    [[nodiscard]] static int penColorIndex();
    static void setPenColorIndex(int index);
    [[nodiscard]] static Rgba penColor();

    [[nodiscard]] static int penWidthIndex();
    static void setPenWidthIndex(qint64 index);
    [[nodiscard]] static double penWidth();

    [[nodiscard]] static double fadeHold();
    static void setFadeHold(double seconds);

    [[nodiscard]] static DrawKey drawKey();
    static void setDrawKey(DrawKey key);
    [[nodiscard]] static PenKeys penKeys();

    [[nodiscard]] static KeyCombo shortcut(Shortcut shortcut);
    static void setShortcut(Shortcut shortcut, const KeyCombo& combo);

    [[nodiscard]] static bool shareUsage();
    static void setShareUsage(bool on);
    [[nodiscard]] static bool voiceCommands();
    static void setVoiceCommands(bool on);
    [[nodiscard]] static qint64 recordingsTotal();
    static void setRecordingsTotal(qint64 total);

    [[nodiscard]] static std::optional<QString> transcriptLocale();
    static void setTranscriptLocale(const std::optional<QString>& locale);

    [[nodiscard]] static std::optional<Rect> settingsFrame();
    static void setSettingsFrame(const std::optional<Rect>& frame);
    [[nodiscard]] static std::optional<Point> sphereOrigin();
    static void setSphereOrigin(const std::optional<Point>& origin);

    /// The chosen microphone, only while it is attached; otherwise the system's default input is used.
    [[nodiscard]] static std::optional<QString> micDeviceUID();
    static void setMicDeviceUID(const std::optional<QString>& uid);
    /// Tells whether a microphone of that id is attached; set by the audio layer.
    using DeviceLookup = std::function<bool(const QString& uid)>;
    static void setDeviceLookup(DeviceLookup lookup);

    [[nodiscard]] static HoldKey holdKey();
    static void setHoldKey(HoldKey key);
    [[nodiscard]] static HoldKey holdToCapture();
    static void setHoldToCapture(HoldKey key);
    [[nodiscard]] static bool holdToCaptureChosen();
    [[nodiscard]] static qint64 heldAloneHintsShown();
    static void setHeldAloneHintsShown(qint64 count);

    [[nodiscard]] static QString saveDirPath();
    static void setSaveDirPath(const std::optional<QString>& path);
    /// The library folder.
    [[nodiscard]] static QString saveDirURL();

    [[nodiscard]] static ShapeModel shapeModel();
    static void setShapeModel(ShapeModel model);
    [[nodiscard]] static bool shapeCloudWhileDownloading();
    static void setShapeCloudWhileDownloading(bool on);
    [[nodiscard]] static bool shapeCleanup();
    static void setShapeCleanup(bool on);
    [[nodiscard]] static bool shapeAdapt();
    static void setShapeAdapt(bool on);
    [[nodiscard]] static bool shapeConcise();
    static void setShapeConcise(bool on);
    /// Whether a take the local model shapes is shaped while it is spoken: on unless switched off.
    [[nodiscard]] static bool shapeStream();
    /// The folder name of the installed local shaping model, as stored; its user checks that it is one.
    [[nodiscard]] static std::optional<QString> shapeLocalModel();
    static void setShapeLocalModel(const QString& name);
    /// Addresses in place of the build's shaping server and model list, as stored; their users check them.
    [[nodiscard]] static std::optional<QString> shapeBaseURL();
    [[nodiscard]] static std::optional<QString> shapeManifestURL();

    /// Whether a take is transcribed while the person talks: on unless switched off.
    [[nodiscard]] static bool liveTranscription();
    /// Whether a take's live words are checked against the words of its file: off unless switched on.
    [[nodiscard]] static bool liveTranscriptionCheck();
    /// Whether corrections made after a paste teach the dictionary: on unless switched off.
    [[nodiscard]] static bool learnFromCorrections();
    static void setLearnFromCorrections(bool on);
    /// Whether the log says what the field showed after a paste, a diagnostic: unless the setting says otherwise,
    /// on in test builds and off in a release.
    [[nodiscard]] static bool pasteReadback();
    /// Whether every event of the hold key is written to the log.
    [[nodiscard]] static bool holdKeyTrace();

    [[nodiscard]] static bool onboardingDone();
    static void setOnboardingDone(bool done);
    [[nodiscard]] static bool onboardingJudged();
    static void setOnboardingJudged(bool judged);
    [[nodiscard]] static std::optional<QString> onboardingStep();
    static void setOnboardingStep(const std::optional<QString>& step);

    [[nodiscard]] static KeepAudio::Setting keepAudio();
    static void setKeepAudio(KeepAudio::Setting setting);

    /// The store behind the accessors: the app's standard domain.
    [[nodiscard]] static SettingsStore& store();
};

/// The text of decimal numbers joined by commas, as frames and points are stored: the shortest form that reads
/// back exactly, a whole number keeping ".0" (120.0).
[[nodiscard]] QString storedNumbers(std::initializer_list<double> numbers);
/// The numbers of such a text: pieces that are empty or do not read are skipped.
[[nodiscard]] std::vector<double> readNumbers(QStringView text);

} // namespace tolva
