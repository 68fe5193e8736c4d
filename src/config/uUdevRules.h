#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "uAdapterDescription.h"

// What the udev rules files say of a USB device, read the way udev reads
// them, as plain rules over their text: which rules pick the device out by its
// USB ids (brltty's rules that claim an adapter for a braille display, this
// program's rule that keeps ModemManager off it), and which files udev reads
// at all. Built on every platform, to be tested everywhere.
namespace orv {

// A rules file: where it is and what it holds (empty for one masked by a
// link to /dev/null).
struct TUdevRulesFile {
  std::string path;
  std::string text;
};

// The USB device's ids as a rule may match them: ATTRS{idVendor} and
// ATTRS{idProduct} (`identity`, four hex digits each), ENV{ID_VENDOR_ID} and
// ENV{ID_MODEL_ID} (the same), and ENV{PRODUCT}, the kernel's "1a86/7523/264"
// (vendor, product and release in hex without leading zeros).
struct TUsbIds {
  TAdapterIdentity identity;
  std::string product;
};

// Whether `value` matches a rule's `pattern` as udev matches them: one of
// its alternatives between "|" matches it whole, each with "*", "?" and
// "[...]" (a "!" or "^" after the "[" negates it) as in a shell.
bool UdevPatternMatches(std::string_view pattern, std::string_view value);

// The numbers of the lines (from 1) where the rules of `text` begin that pick
// out the device by its ids: a rule that compares at least one of them with
// "==", and each one it compares holds ("==" matches, "!=" does not). Its
// other keys (SUBSYSTEM, ACTION ...) are taken to hold; comments are skipped
// and a line ending in "\" goes on on the next.
std::vector<std::size_t> RulesNamingDevice(std::string_view text, const TUsbIds& ids);

// The rules files that udev reads, of `paths` listed folder by folder, the
// folder that overrides the others first (/etc/udev/rules.d before
// /run/udev/rules.d before /usr/lib/udev/rules.d): a file whose name an
// earlier path had is hidden by it, and only names ending in ".rules" count.
std::vector<std::string> RulesFilesInEffect(const std::vector<std::string>& paths);

}  // namespace orv
