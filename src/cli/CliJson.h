#pragma once
// The JSON objects of the command line's listings (--json with --list-ports,
// --images, --file-version, --diagnose, --help, --version): one object a
// line, as the run events are, each listing ended by an object with its exit
// status, so that every invocation with --json writes at least one object.
#include <cstdint>
#include <string>

#include "catalogue/uVersion.h"
#include "config/uComPorts.h"
#include "run/PortDiagnosis.h"

namespace orv {

// An adapter: port, description, maker, serial and, where the system tells
// it, location.
std::string AdapterObjectLine(const TSerialPortInfo& adapter);

// An image that this program can write: its class, version, platform, print,
// date, bootloader, the update id that it takes (when that is checked) and
// its SHA-256, as --record writes it.
std::string ImageObjectLine(const TBl3FileHeader& header, const std::string& sha256,
                            std::optional<std::uint16_t> updateId);

// What stands between the program and the logger on one port: the port, its
// adapter, whether anything stands in the way, and each finding with its
// weight ("ok", "note", "problem"), its text and its steps.
std::string DiagnosisObjectLine(const TDiagnosis& diagnosis);

// The end of a listing: its exit status and how many `what` ("adapters",
// "images", "ports") it listed.
std::string ListingEndLine(int exitStatus, const char* what, std::size_t count);

// --help and --version: the text, and the exit status 0.
std::string TextObjectLine(const char* key, const std::string& text);

}  // namespace orv
