#pragma once

#include <nlohmann/json.hpp>

#include <string>

namespace orv {

// One event of the command line's JSON output, on one line. Text that is not
// valid UTF-8 (a port name, a file's header) still gives valid JSON: such
// bytes become U+FFFD.
inline std::string JsonLine(const nlohmann::json& event) {
  return event.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace orv
