#pragma once
// One JSON object as one line of text, for the run events and the command
// line's listings alike.
#include <string>

#include <nlohmann/json.hpp>

namespace orv {

// `object` on one line; text that is not valid UTF-8 (a port name, a file's
// header) still gives valid JSON: such bytes become U+FFFD.
inline std::string JsonLine(const nlohmann::json& object) {
  return object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace orv
