#include "CliJson.h"

#include <nlohmann/json.hpp>

#include "run/JsonLine.h"
#include "uitext/uNotifyText.h"
#include "uitext/uPrintableText.h"

namespace orv {
namespace {

using nlohmann::json;

}  // namespace

std::string AdapterObjectLine(const TSerialPortInfo& adapter) {
  json object{{"port", PrintableText(adapter.name)},
              {"description", PrintableText(adapter.description)},
              {"maker", PrintableText(adapter.adapter.maker)},
              {"serial", PrintableText(adapter.adapter.serial)}};
  if (!adapter.location.empty()) object["location"] = PrintableText(adapter.location);
  return JsonLine(object);
}

std::string ImageObjectLine(const TBl3FileHeader& header, const std::string& sha256,
                            std::optional<std::uint16_t> updateId) {
  const auto row = OverviewRow(header);
  json object{{"firmware", row[0]},  {"class", header.orv_class}, {"version", row[1]},
              {"platform", row[2]},  {"print", row[3]},           {"date", row[4]},
              {"bootloader", row[5]}, {"sha256", sha256}};
  if (updateId) object["update_id"] = *updateId;
  return JsonLine(object);
}

std::string DiagnosisObjectLine(const TDiagnosis& diagnosis) {
  json findings = json::array();
  for (const TFinding& finding : diagnosis.findings)
    findings.push_back({{"weight", WeightWord(finding.weight)}, {"text", finding.text}, {"steps", finding.steps}});
  json object{{"stands_in_the_way", StandsInTheWay(diagnosis)}, {"findings", findings}};
  if (!diagnosis.port.empty()) object["port"] = PrintableText(diagnosis.port);
  if (!diagnosis.adapter.empty()) object["adapter"] = PrintableText(diagnosis.adapter);
  return JsonLine(object);
}

std::string ListingEndLine(int exitStatus, const char* what, std::size_t count) {
  return JsonLine({{"exit_status", exitStatus}, {what, count}});
}

std::string TextObjectLine(const char* key, const std::string& text) {
  return JsonLine({{"exit_status", 0}, {key, text}});
}

}  // namespace orv
