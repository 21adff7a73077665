#pragma once

#include "base/Lifetime.h"
#include "keys/TapRules.h"
#include "platform/KeyEvents.h"

#include <QTimer>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

namespace tolva {

/// The one owner of the key taps: it feeds every key, button and modifier event of the desktop to the tap rules,
/// keeps from other programs what they keep, and carries out their effects through the callbacks below. It never
/// talks to the capture, the ink or the sphere itself.
///
/// The rules run on the input thread and never wait for the main thread. So `wantsEsc` and `isRecording` are asked
/// on the main thread and their answers kept for the input thread: at `start()`, after every batch of effects, and
/// whenever `refreshAnswers()` is called (the owner calls it when the capture's state changes). `wantsInput` is
/// asked on the main thread when the input gets there.
class FnKey final : public KeyEventSink {
public:
    explicit FnKey(KeyEvents& events);
    ~FnKey() override;
    FnKey(const FnKey&) = delete;
    FnKey& operator=(const FnKey&) = delete;

    // Set on the main thread at launch; each is called on the main thread, an absent one does nothing and an
    // absent question answers false.
    std::function<void()> onStartKey;
    std::function<void()> onHeldAlone;
    std::function<void()> onSecureBlocked;
    std::function<void()> onHoldDown;
    std::function<void(HoldEnd)> onHoldUp;
    std::function<bool()> wantsEsc;
    std::function<void()> onEsc;
    std::function<bool()> isRecording;
    /// Pen points are in screen coordinates, y up from the bottom left of the primary screen.
    std::function<void(Point)> onPenBegin;
    std::function<void(Point)> onPenMove;
    std::function<void()> onPenEnd;
    std::function<void()> onPenUndo;
    std::function<void()> onPenClear;
    std::function<bool()> wantsInput;
    /// A person's key or click, with its time in seconds of CLOCK_MONOTONIC; asked and called on the main thread.
    std::function<void(double)> onInput;
    /// The keys are watched at last, after `start()` found them not watched and tried again.
    std::function<void()> onWatching;

    /// (Re)installs everything from the current settings.
    void start();
    /// Removes everything and lets go of what is held.
    void stop();
    /// Sets or clears the recorder of the settings page; gives whether anything is listening.
    using Recorder = std::function<void(uint64_t flags, int64_t keyCode)>;
    bool recordModifiers(Recorder recorder);
    /// Asks `wantsEsc` and `isRecording` again.
    void refreshAnswers();
    /// The held-alone log line, at most once a minute.
    static void logHeldAlone();

    bool handle(const InputEvent& event) override;
    KeyGrabs wanted() override;

private:
    void letGo();
    void carryOut(const TapRules::Out& out);
    void reportInput(const InputEvent& event);
    void post(std::function<void(FnKey&)> work);

    KeyEvents& m_events;
    HoldKey m_key = HoldKey::fn;
    HoldKey m_holdKey = HoldKey::off;
    PenKeys m_pen = PenKeys::standard();
    QTimer m_retry;
    bool m_trace = false;

    // Shared with the input thread; the main thread holds the lock only for short moves of state.
    std::mutex m_mutex;
    TapRules m_rules;
    bool m_heldDown = false;
    Recorder m_recorder;
    bool m_keptFnDown = false;
    std::atomic<bool> m_active{false};
    std::atomic<bool> m_wantsEsc{false};
    std::atomic<bool> m_recording{false};
    Lifetime m_life;
};

} // namespace tolva
