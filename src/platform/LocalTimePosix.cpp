/*
 * Fills a tm of the call's own through localtime_r, not a shared one.
 */
#include "LocalTime.h"

namespace orv {

std::tm LocalTimeOf(std::time_t moment) {
  std::tm local{};
  localtime_r(&moment, &local);
  return local;
}

}  // namespace orv
