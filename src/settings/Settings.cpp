/*
 * Translates between typed settings and the plain values in the settings store, so that callers
 * never handle keys or raw text. Enumerations are stored as words, shortcuts as number pairs, and
 * frames and points through storedNumbers() and readNumbers(). Some accessors carry their own
 * fallback for a missing or unreadable value, while others rely on what registerDefaults() puts in
 * place, so it must run before they are read. The only state kept here is the microphone lookup
 * and the last microphone reported missing, both guarded by one mutex.
 */
#include "settings/Settings.h"

#include "base/AppInfo.h"
#include "base/Json.h"
#include "base/Log.h"
#include "base/Paths.h"
#include "settings/LibraryFolder.h"
#include "settings/SettingsStore.h"

#include <QStringList>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <mutex>

namespace tolva {
namespace {

// Guards lastMissingMicUID and deviceLookup. It is not recursive, so neither the lookup nor the
// log is called while it is held.
std::mutex micMutex;
// The id already logged as not attached, which keeps repeated reads from filling the log; empty
// when the next miss should be logged.
std::optional<QString> lastMissingMicUID;
Settings::DeviceLookup deviceLookup;

// The keys are the stored names, so changing one loses the value users have saved under it.
// Spelling and case count: two of them start with a capital letter.
const QString kPenColor = QStringLiteral("penColor");
const QString kPenColorIndex = QStringLiteral("penColorIndex");
const QString kPenWidthIndex = QStringLiteral("penWidthIndex");
const QString kFadeHold = QStringLiteral("fadeHold");
const QString kPersistDrawings = QStringLiteral("persistDrawings");
const QString kDrawKey = QStringLiteral("drawKey");
const QString kShareUsage = QStringLiteral("shareUsage");
const QString kVoiceCommands = QStringLiteral("voiceCommands");
const QString kRecordingsTotal = QStringLiteral("recordingsTotal");
const QString kTranscriptLocale = QStringLiteral("transcriptLocale");
const QString kSettingsFrame = QStringLiteral("settingsFrame");
const QString kSphereOrigin = QStringLiteral("sphereOrigin");
const QString kMicDeviceUID = QStringLiteral("micDeviceUID");
const QString kHoldKey = QStringLiteral("holdKey");
const QString kHoldToCapture = QStringLiteral("holdToCapture");
const QString kHeldAloneHintsShown = QStringLiteral("heldAloneHintsShown");
const QString kSaveDirPath = QStringLiteral("saveDirPath");
const QString kShapeModel = QStringLiteral("shapeModel");
const QString kShapeCloudWhileDownloading = QStringLiteral("shapeCloudWhileDownloading");
const QString kShapeCleanup = QStringLiteral("shapeCleanup");
const QString kShapeAdapt = QStringLiteral("shapeAdapt");
const QString kShapeConcise = QStringLiteral("shapeConcise");
const QString kOnboardingDone = QStringLiteral("onboardingDone");
const QString kOnboardingJudged = QStringLiteral("onboardingJudged");
const QString kOnboardingStep = QStringLiteral("onboardingStep");
const QString kKeepAudio = QStringLiteral("keepAudio");
const QString kShapeStream = QStringLiteral("shapeStream");
const QString kShapeLocalModel = QStringLiteral("shapeLocalModel");
const QString kShapeBaseURL = QStringLiteral("ShapeBaseURL");
const QString kShapeManifestURL = QStringLiteral("ShapeManifestURL");
const QString kLiveTranscription = QStringLiteral("liveTranscription");
const QString kLiveTranscriptionCheck = QStringLiteral("liveTranscriptionCheck");
const QString kLearnFromCorrections = QStringLiteral("learnFromCorrections");
const QString kPasteReadback = QStringLiteral("pasteReadback");
const QString kHoldKeyTrace = QStringLiteral("holdKeyTrace");

void setOptionalText(const QString& key, const std::optional<QString>& text)
{
    // No text removes the key instead of storing an empty value, so that the setting counts as not
    // stored again.
    if (text)
        Settings::store().set(key, *text);
    else
        Settings::store().remove(key);
}

/// True when the key is missing or holds anything but a Boolean.
bool trueUnlessFalse(const QString& key)
{
    // The raw value is read because a plain Boolean read could not tell a missing key from a
    // stored false. A number 0 or the text "false" is not a Boolean and therefore reads as true.
    const QJsonValue value = Settings::store().value(key);
    return value.isBool() ? value.toBool() : true;
}

} // namespace

QString rawValue(ShapeModel model)
{
    // These words are what the store holds; shapeModelFromRawValue() must accept the same ones, or
    // a saved choice falls back to none.
    switch (model) {
    case ShapeModel::none: return QStringLiteral("none");
    case ShapeModel::cloud: return QStringLiteral("cloud");
    case ShapeModel::local: return QStringLiteral("local");
    }
    return {};
}

std::optional<ShapeModel> shapeModelFromRawValue(QStringView raw)
{
    if (raw == u"none")
        return ShapeModel::none;
    if (raw == u"cloud")
        return ShapeModel::cloud;
    if (raw == u"local")
        return ShapeModel::local;
    return std::nullopt;
}

QString Settings::rawValue(PenColor color)
{
    switch (color) {
    case PenColor::blue: return QStringLiteral("blue");
    case PenColor::red: return QStringLiteral("red");
    case PenColor::green: return QStringLiteral("green");
    case PenColor::yellow: return QStringLiteral("yellow");
    case PenColor::white: return QStringLiteral("white");
    }
    return {};
}

std::optional<Settings::PenColor> Settings::penColorFromRawValue(QStringView raw)
{
    // Searching by rawValue() keeps one list of words for both directions. A new colour must be in
    // penColorCases as well, or its stored name will not be read back.
    for (PenColor color : penColorCases) {
        if (raw == rawValue(color))
            return color;
    }
    return std::nullopt;
}

Rgba Settings::color(PenColor color)
{
    switch (color) {
    case PenColor::blue: return Theme::blue;
    case PenColor::red: return Theme::red;
    case PenColor::green: return Theme::green;
    case PenColor::yellow: return {1.0, 0.839, 0.039, 1.0};
    case PenColor::white: return {1.0, 1.0, 1.0, 1.0};
    }
    return Theme::blue;
}

SettingsStore& Settings::store() { return SettingsStore::standard(); }

void Settings::registerDefaults()
{
    // Each migration runs only while its new key is not stored, so later starts leave the user's
    // newer choice alone. Someone who had persistDrawings on gets a stored fadeHold of 0, which
    // then takes precedence over the default of 3.
    SettingsStore& s = store();
    // Migrations first, so that their tests see only stored values.
    if (!s.isStored(kFadeHold) && s.boolean(kPersistDrawings))
        s.set(kFadeHold, 0.0);
    // The old position counts in penColorOldRow, not in penColorCases: a stored 0 means red there,
    // though position 0 is blue today. The clamp keeps a damaged index inside the row, so 7
    // becomes 4, white.
    if (!s.isStored(kPenColor) && s.isStored(kPenColorIndex)) {
        const qint64 index = std::clamp<qint64>(s.integer(kPenColorIndex), 0, 4);
        s.set(kPenColor, rawValue(penColorOldRow[static_cast<size_t>(index)]));
    }
    for (const char* gone : {"canvasRect", "canvasVisible", "shortcut.canvas"})
        s.remove(QString::fromLatin1(gone));

    // The accessors for pen width, fade, usage sharing and voice commands have no fallback of
    // their own and depend on these entries. Width index 1 selects a width of 6.
    QJsonObject defaults{{kPenWidthIndex, 1},
                         {kFadeHold, 3.0},
                         {kDrawKey, QStringLiteral("control")},
                         {kShareUsage, true},
                         {kVoiceCommands, true}};
    // The same defaultCombo() serves as the fallback in shortcut(), so a missing and an unreadable
    // combo give the same result.
    for (Shortcut shortcut : Shortcuts::allCases)
        defaults.insert(Shortcuts::storageKey(shortcut), Shortcuts::defaultCombo(shortcut).stored());
    s.registerDefaults(defaults);
}

Settings::PenColor Settings::penColorName()
{
    const auto text = store().string(kPenColor);
    return text ? penColorFromRawValue(*text).value_or(PenColor::blue) : PenColor::blue;
}

void Settings::setPenColorName(PenColor color) { store().set(kPenColor, rawValue(color)); }

int Settings::penColorIndex()
{
    const PenColor name = penColorName();
    // The search always finds a match, since penColorName() returns only members of penColorCases;
    // the result is therefore a valid index from 0 to 4.
    return static_cast<int>(std::find(penColorCases.begin(), penColorCases.end(), name) - penColorCases.begin());
}

void Settings::setPenColorIndex(int index)
{
    // Out-of-range positions go to the nearest end: -1 gives blue and 9 gives white. The name is
    // stored, not the position, so reordering the row does not change a saved colour.
    setPenColorName(penColorCases[static_cast<size_t>(std::clamp(index, 0, 4))]);
}

Rgba Settings::penColor() { return color(penColorCases[static_cast<size_t>(penColorIndex())]); }

// The clamp runs on the 64-bit value before it is narrowed; 4294967296 becomes 2, where narrowing
// first could wrap it to 0. penWidth() relies on this range to index its array, because the setter
// stores the index as given.
int Settings::penWidthIndex() { return static_cast<int>(std::clamp<qint64>(store().integer(kPenWidthIndex), 0, 2)); }
void Settings::setPenWidthIndex(qint64 index) { store().set(kPenWidthIndex, static_cast<double>(index)); }
double Settings::penWidth() { return penWidths[static_cast<size_t>(penWidthIndex())]; }

// Returned as stored, without matching it against fadeHolds.
double Settings::fadeHold() { return store().number(kFadeHold); }
void Settings::setFadeHold(double seconds) { store().set(kFadeHold, seconds); }

DrawKey Settings::drawKey()
{
    const auto text = store().string(kDrawKey);
    return DrawKey::fromRawValue(text.value_or(QString())).value_or(DrawKey::control);
}

void Settings::setDrawKey(DrawKey key) { store().set(kDrawKey, key.rawValue()); }

PenKeys Settings::penKeys()
{
    // Only the key codes of undo and clear are passed on, without their modifiers: a stored
    // "6,256" contributes 6.
    return {drawKey(), static_cast<int64_t>(shortcut(Shortcut::undo).keyCode),
            static_cast<int64_t>(shortcut(Shortcut::clear).keyCode)};
}

KeyCombo Settings::shortcut(Shortcut which)
{
    const auto text = store().string(Shortcuts::storageKey(which));
    // Text that does not hold exactly two readable numbers, such as "49", yields the default
    // combo, not an empty one.
    if (text) {
        if (auto combo = KeyCombo::fromStored(*text))
            return *combo;
    }
    return Shortcuts::defaultCombo(which);
}

void Settings::setShortcut(Shortcut which, const KeyCombo& combo)
{
    store().set(Shortcuts::storageKey(which), combo.stored());
}

bool Settings::shareUsage() { return store().boolean(kShareUsage); }
void Settings::setShareUsage(bool on) { store().set(kShareUsage, on); }
bool Settings::voiceCommands() { return store().boolean(kVoiceCommands); }
void Settings::setVoiceCommands(bool on) { store().set(kVoiceCommands, on); }
qint64 Settings::recordingsTotal() { return store().integer(kRecordingsTotal); }
// The count is stored as a double, which is exact for whole numbers up to 2^53.
void Settings::setRecordingsTotal(qint64 total) { store().set(kRecordingsTotal, static_cast<double>(total)); }

std::optional<QString> Settings::transcriptLocale() { return store().string(kTranscriptLocale); }
void Settings::setTranscriptLocale(const std::optional<QString>& locale) { setOptionalText(kTranscriptLocale, locale); }

std::optional<Rect> Settings::settingsFrame()
{
    const auto text = store().string(kSettingsFrame);
    if (!text)
        return std::nullopt;
    // readNumbers() skips what it cannot read, so the count is the test for damage: "10,20,x,300"
    // leaves three numbers and the whole frame is discarded rather than shifted.
    const auto n = readNumbers(*text);
    if (n.size() != 4)
        return std::nullopt;
    return Rect{n[0], n[1], n[2], n[3]};
}

void Settings::setSettingsFrame(const std::optional<Rect>& frame)
{
    // The order x, y, width, height must match settingsFrame(), which assigns the numbers by
    // position. No frame removes the key.
    setOptionalText(kSettingsFrame,
                    frame ? std::optional(storedNumbers({frame->x, frame->y, frame->width, frame->height}))
                          : std::nullopt);
}

std::optional<Point> Settings::sphereOrigin()
{
    const auto text = store().string(kSphereOrigin);
    if (!text)
        return std::nullopt;
    // Exactly two numbers, x then y, make a point; any other count reads as no stored origin.
    const auto n = readNumbers(*text);
    if (n.size() != 2)
        return std::nullopt;
    return Point{n[0], n[1]};
}

void Settings::setSphereOrigin(const std::optional<Point>& origin)
{
    setOptionalText(kSphereOrigin, origin ? std::optional(storedNumbers({origin->x, origin->y})) : std::nullopt);
}

std::optional<QString> Settings::micDeviceUID()
{
    const auto uid = store().string(kMicDeviceUID);
    if (!uid)
        return std::nullopt;
    // An id with this prefix counts as no choice: the lookup is not asked and nothing is logged.
    if (uid->startsWith(QLatin1String("CADefaultDeviceAggregate")))
        return std::nullopt;
    // The lookup is copied under the lock and called outside it, so it may take its time or call
    // back into these functions without blocking on micMutex.
    DeviceLookup lookup;
    {
        std::lock_guard lock(micMutex);
        lookup = deviceLookup;
    }
    // Until a lookup is set, the stored id is returned as if it were attached. Finding the device
    // clears the remembered id, so that a later disconnection is logged again.
    if (!lookup || lookup(*uid)) {
        std::lock_guard lock(micMutex);
        lastMissingMicUID.reset();
        return uid;
    }
    bool report = false;
    {
        std::lock_guard lock(micMutex);
        // One line is logged for each disappearance: three reads while the device is away log
        // once, and after it has been seen attached the next miss logs again. The check and the
        // update share one lock, so two threads cannot both report the same miss.
        if (lastMissingMicUID != uid) {
            lastMissingMicUID = uid;
            report = true;
        }
    }
    if (report)
        Log::write(QStringLiteral("settings: chosen mic ") + *uid +
                   QStringLiteral(" is not attached — using the system default"));
    // The stored id is left in place, so the choice takes effect again once the device is back.
    return std::nullopt;
}

void Settings::setMicDeviceUID(const std::optional<QString>& uid)
{
    setOptionalText(kMicDeviceUID, uid);
    std::lock_guard lock(micMutex);
    // A fresh choice may be logged again, even if it names the same absent device as before.
    lastMissingMicUID.reset();
}

void Settings::setDeviceLookup(DeviceLookup lookup)
{
    // A micDeviceUID() call already under way may still run the earlier lookup from its copy, so
    // what that one captured must outlive the call.
    std::lock_guard lock(micMutex);
    deviceLookup = std::move(lookup);
}

// A missing or unreadable key falls back to fn.
HoldKey Settings::holdKey() { return HoldKey::fromStored(store().string(kHoldKey)).value_or(HoldKey::fn); }
void Settings::setHoldKey(HoldKey key) { store().set(kHoldKey, key.rawValue()); }

HoldKey Settings::holdToCapture()
{
    // A stored key counts only if it can be held. Otherwise the key is derived from holdKey(), so
    // it follows later changes to that setting until a usable key of its own is stored.
    if (auto stored = HoldKey::fromStored(store().string(kHoldToCapture)); stored && stored->canHold())
        return *stored;
    return holdKey().holdDefault();
}

void Settings::setHoldToCapture(HoldKey key) { store().set(kHoldToCapture, key.rawValue()); }
// Tells only whether a value is stored; holdToCapture() may still pass over that value and use the
// derived key.
bool Settings::holdToCaptureChosen() { return store().isStored(kHoldToCapture); }
qint64 Settings::heldAloneHintsShown() { return store().integer(kHeldAloneHintsShown); }
void Settings::setHeldAloneHintsShown(qint64 count) { store().set(kHeldAloneHintsShown, static_cast<double>(count)); }

// Library::path() resolves the text on every read: a leading "~" is expanded, and a missing, empty
// or relative path gives the default folder. The setter can therefore store the text unchanged.
QString Settings::saveDirPath() { return Library::path(store().string(kSaveDirPath)); }
void Settings::setSaveDirPath(const std::optional<QString>& path) { setOptionalText(kSaveDirPath, path); }
QString Settings::saveDirURL() { return saveDirPath(); }

ShapeModel Settings::shapeModel()
{
    const auto text = store().string(kShapeModel);
    // An unknown word, for example "Cloud" with a capital letter, reads as none, so no engine is
    // chosen by accident.
    return text ? shapeModelFromRawValue(*text).value_or(ShapeModel::none) : ShapeModel::none;
}

// The tolva:: prefix is needed: inside this class the plain name finds Settings::rawValue(), which
// takes a PenColor and hides the function for ShapeModel.
void Settings::setShapeModel(ShapeModel model) { store().set(kShapeModel, tolva::rawValue(model)); }
bool Settings::shapeCloudWhileDownloading() { return store().boolean(kShapeCloudWhileDownloading); }
void Settings::setShapeCloudWhileDownloading(bool on) { store().set(kShapeCloudWhileDownloading, on); }
// No default is registered for this key; trueUnlessFalse() supplies it, so the switch is on even
// before registerDefaults() has run.
bool Settings::shapeCleanup() { return trueUnlessFalse(kShapeCleanup); }
void Settings::setShapeCleanup(bool on) { store().set(kShapeCleanup, on); }
bool Settings::shapeAdapt() { return trueUnlessFalse(kShapeAdapt); }
void Settings::setShapeAdapt(bool on) { store().set(kShapeAdapt, on); }
bool Settings::shapeConcise() { return store().boolean(kShapeConcise); }
void Settings::setShapeConcise(bool on) { store().set(kShapeConcise, on); }
bool Settings::shapeStream() { return trueUnlessFalse(kShapeStream); }
std::optional<QString> Settings::shapeLocalModel() { return store().string(kShapeLocalModel); }
void Settings::setShapeLocalModel(const QString& name) { store().set(kShapeLocalModel, name); }
std::optional<QString> Settings::shapeBaseURL() { return store().string(kShapeBaseURL); }
std::optional<QString> Settings::shapeManifestURL() { return store().string(kShapeManifestURL); }

bool Settings::liveTranscription() { return trueUnlessFalse(kLiveTranscription); }
bool Settings::liveTranscriptionCheck() { return store().boolean(kLiveTranscriptionCheck); }
bool Settings::learnFromCorrections() { return trueUnlessFalse(kLearnFromCorrections); }
void Settings::setLearnFromCorrections(bool on) { store().set(kLearnFromCorrections, on); }

bool Settings::pasteReadback()
{
    const QJsonValue value = store().value(kPasteReadback);
    // A stored Boolean wins in either kind of build; only without one does the build decide.
    return value.isBool() ? value.toBool() : !AppInfo::isRelease();
}

bool Settings::holdKeyTrace() { return store().boolean(kHoldKeyTrace); }

bool Settings::onboardingDone() { return store().boolean(kOnboardingDone); }
void Settings::setOnboardingDone(bool done) { store().set(kOnboardingDone, done); }
bool Settings::onboardingJudged() { return store().boolean(kOnboardingJudged); }
void Settings::setOnboardingJudged(bool judged) { store().set(kOnboardingJudged, judged); }
std::optional<QString> Settings::onboardingStep() { return store().string(kOnboardingStep); }
void Settings::setOnboardingStep(const std::optional<QString>& step) { setOptionalText(kOnboardingStep, step); }

KeepAudio::Setting Settings::keepAudio()
{
    const auto text = store().string(kKeepAudio);
    // Missing and unknown values both read as never, the choice that keeps recorded audio for the
    // shortest time.
    return text ? KeepAudio::settingFromRawValue(*text).value_or(KeepAudio::Setting::never) : KeepAudio::Setting::never;
}

void Settings::setKeepAudio(KeepAudio::Setting setting) { store().set(kKeepAudio, KeepAudio::rawValue(setting)); }

QString storedNumbers(std::initializer_list<double> numbers)
{
    QStringList parts;
    for (double x : numbers) {
        char buffer[64];
        // Without a format argument, to_chars writes the shortest text that reads back to the same
        // double, and it ignores the locale, so a decimal comma cannot clash with the separator.
        // Such text fits easily in 64 characters, which is why the error code is not looked at.
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, x);
        QString text = QString::fromLatin1(buffer, result.ptr - buffer);
        // Only plain whole numbers get ".0": 10 becomes "10.0" and 2.5 stays as it is. 100000
        // comes out as "1e+05", where a suffix would spoil the exponent, and infinities and NaN
        // are left alone too.
        if (std::isfinite(x) && !text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')))
            text += QStringLiteral(".0");
        parts << text;
    }
    return parts.join(QLatin1Char(','));
}

std::vector<double> readNumbers(QStringView text)
{
    std::vector<double> out;
    for (QStringView piece : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        // The bytes need a named variable, because result.ptr points into them and is compared
        // below.
        const QByteArray latin = piece.toLatin1();
        double value = 0;
        const auto result = std::from_chars(latin.constData(), latin.constData() + latin.size(), value);
        // The whole piece must be used up, so "1.5x" is dropped, as is " 20", since from_chars
        // does not skip leading spaces. It does read "inf" and "nan", which the last test rejects.
        // Callers must check the count, as dropped pieces leave no gap.
        if (result.ec == std::errc() && result.ptr == latin.constData() + latin.size() && std::isfinite(value))
            out.push_back(value);
    }
    return out;
}

} // namespace tolva
