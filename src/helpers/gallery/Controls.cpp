// The shared controls, laid out in one window for the gallery.
#include <QApplication>

namespace tolva {

int showControls() { return QApplication::exec(); }

} // namespace tolva
