/*
 * Asks gethostname, holding back the buffer's last byte so the name stays terminated.
 */
#include <unistd.h>

#include <climits>

#include "HostName.h"

namespace orv {

std::string HostName() {
  char name[HOST_NAME_MAX + 1] = {};
  if (gethostname(name, sizeof name - 1) != 0) return {};
  return name;
}

}  // namespace orv
