#include "uOptions.h"

namespace orv {

std::atomic<bool> gCheckModel{true};
std::atomic<bool> gCheckClass{true};
std::atomic<bool> gCheckUpdateId{true};
std::atomic<bool> gReadInfoOnly{false};
std::atomic<bool> gBootloaderOnly{false};

}  // namespace orv
