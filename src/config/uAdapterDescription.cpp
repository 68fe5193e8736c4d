#include "uAdapterDescription.h"

#include <string_view>

namespace orv {

std::string DescribeAdapter(const TAdapterIdentity& adapter) {
  std::string text = adapter.maker;
  const auto append = [&text](std::string_view separator, std::string_view part) {
    if (part.empty()) return;
    if (!text.empty()) text += separator;
    text += part;
  };
  append(" ", adapter.model);
  if (!adapter.serial.empty()) append(", ", "serial " + adapter.serial);
  if (!adapter.vendorId.empty()) append(", ", "USB " + adapter.vendorId + ":" + adapter.productId);
  return text;
}

}  // namespace orv
