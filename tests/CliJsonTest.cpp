// The objects of the command line's listings with --json.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "cli/CliJson.h"

namespace orv {
namespace {

using nlohmann::json;

TEST(ListingObjects, AnAdapterHasItsPartsApartAndItsOutsideTextEscaped) {
  TSerialPortInfo adapter{"/dev/ttyUSB0", "FTDI FT232R USB UART, serial A5\xE2\x80\xAE" "01", "1-2.4",
                          {"FTDI", "FT232R USB UART", "A5\xE2\x80\xAE" "01", "0403", "6001"}};
  EXPECT_EQ(json::parse(AdapterObjectLine(adapter)),
            json::parse(R"({"port":"/dev/ttyUSB0","description":"FTDI FT232R USB UART, serial A5\\u202E01",)"
                        R"("maker":"FTDI","serial":"A5\\u202E01","location":"1-2.4"})"));
  // Where the system tells no location, the key is left out.
  adapter.location.clear();
  EXPECT_FALSE(json::parse(AdapterObjectLine(adapter)).contains("location"));
}

TEST(ListingObjects, ADiagnosisHasEachFindingWithItsWeightAndSteps) {
  const TDiagnosis diagnosis{"/dev/ttyUSB0", "FTDI", {{TFinding::TWeight::Fine, "The port is there.", {}},
                                                      {TFinding::TWeight::Obstacle, "Held.", {"Close it."}}}};
  EXPECT_EQ(json::parse(DiagnosisObjectLine(diagnosis)),
            json::parse(R"({"port":"/dev/ttyUSB0","adapter":"FTDI","stands_in_the_way":true,"findings":[)"
                        R"({"weight":"ok","text":"The port is there.","steps":[]},)"
                        R"({"weight":"problem","text":"Held.","steps":["Close it."]}]})"));
}

}  // namespace
}  // namespace orv
