// A Windows program with a window gets no console signals: the end of the
// session comes as a window message, which Qt handles itself.
#include "uEndSignals.h"

namespace orv {

TEndSignals::TEndSignals(QObject* parent) : QObject(parent) {}
TEndSignals::~TEndSignals() = default;

}  // namespace orv
