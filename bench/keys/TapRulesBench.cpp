// How long the tap rules take over one event. They run while a grabbed press holds the desktop's keyboard.
#include "keys/TapRules.h"

#include <QElapsedTimer>
#include <QTextStream>

using namespace tolva;

int main()
{
    constexpr int rounds = 250'000;
    TapRules rules(HoldKey::fn, HoldKey::fn, PenKeys::standard());
    TapRules::Ask ask;
    ask.recording = [] { return false; };
    ask.wantsEsc = [] { return false; };
    ask.pointer = [] { return std::optional<Point>(Point{1, 1}); };
    int kept = 0;
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < rounds; ++i) {
        const double t = i;
        // A hold of Fn with a key in it, then a plain key: four events.
        kept += rules.flags(ModifierFlag::function, 63, t, 0, ask).keep;
        kept += rules.keyDown(0, ModifierFlag::function, false, 0, t + 0.1, ask).keep;
        kept += rules.flags(0, 63, t + 0.2, 0, ask).keep;
        kept += rules.keyUp(0, 0).keep;
    }
    const double perEvent = static_cast<double>(timer.nsecsElapsed()) / (4.0 * rounds);
    QTextStream(stdout) << "tap rules: " << QString::number(perEvent, 'f', 1) << " ns per event (" << kept
                        << " kept)\n";
    return 0;
}
