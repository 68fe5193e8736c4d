/*
 * Uses localtime_s, whose Windows form takes the result first, the moment second.
 */
#include "LocalTime.h"

namespace orv {

std::tm LocalTimeOf(std::time_t moment) {
  std::tm local{};
  localtime_s(&local, &moment);
  return local;
}

}  // namespace orv
