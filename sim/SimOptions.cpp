/*
 * Turns command-line arguments into simulator settings and writes the help text, both from one
 * table of options. Each table row carries a setter bound by reference to a field of the caller's
 * TSimOptions; ParseSimOptions finds the row by name, hands the setter its text and stops at the
 * first one refused. The setters share ParseNumber, which keeps to strict syntax and a given upper
 * limit. Power cuts have a small grammar of their own, which ParsePowerCut reads and PowerCutText
 * writes through the same table of phases.
 */
#include "SimOptions.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <functional>
#include <limits>
#include <optional>

namespace orv::sim {
namespace {

// A whole decimal number, or hexadecimal after "0x", at most `max`.
std::optional<std::uint64_t> ParseNumber(const std::string& text, std::uint64_t max) {
  // "0x" alone is too short to count as hexadecimal, so it is tried as decimal and refused for its
  // 'x'.
  const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  const std::string digits = hex ? text.substr(2) : text;
  // strtoull by itself would skip leading blanks, take a sign and ignore trailing characters;
  // checking the digits first refuses " 5", "-1" and "5k".
  if (digits.empty() || digits.find_first_not_of(hex ? "0123456789abcdefABCDEF" : "0123456789") != std::string::npos)
    return std::nullopt;
  // strtoull sets errno on overflow but does not clear it on success. On overflow it returns the
  // largest value, which `value > max` would let through when `max` is that same value, so ERANGE
  // is needed too.
  errno = 0;
  const unsigned long long value = std::strtoull(digits.c_str(), nullptr, hex ? 16 : 10);
  if (errno == ERANGE || value > max) return std::nullopt;
  return value;
}

// The range comes from the type of the target: a 16-bit field takes 65535 and refuses 65536. On
// failure the target keeps its value.
template <typename T>
bool ParseInto(const std::string& text, T& target) {
  const auto value = ParseNumber(text, std::numeric_limits<T>::max());
  if (value) target = static_cast<T>(*value);
  return value.has_value();
}

// The returned function holds a reference, so `target` must outlive it; the same goes for the
// other setter makers below.
template <typename T>
std::function<bool(const std::string&)> Number(T& target) {
  return [&target](const std::string& text) { return ParseInto(text, target); };
}

template <typename T>
std::function<bool(const std::string&)> OptionalNumber(std::optional<T>& target) {
  // Parses into a local first, so a bad text leaves the option unset, and a given 0 stays distinct
  // from no value at all.
  return [&target](const std::string& text) {
    T value{};
    if (!ParseInto(text, value)) return false;
    target = value;
    return true;
  };
}

// "MAJOR.MINOR" (1.52 is the word 0x0134) or the word itself.
std::function<bool(const std::string&)> Version(std::uint16_t& target) {
  return [&target](const std::string& text) {
    const auto point = text.find('.');
    if (point == std::string::npos) return ParseInto(text, target);
    // Each half must fit a byte. An empty half is refused, and so is a second point: in "1.2.3"
    // the minor part would be "2.3", which is no number.
    const auto major = ParseNumber(text.substr(0, point), 255);
    const auto minor = ParseNumber(text.substr(point + 1), 255);
    if (!major || !minor) return false;
    // The minor part is a whole number and not a decimal fraction: "1.5" becomes 0x0105, but
    // "1.50" becomes 0x0132.
    target = static_cast<std::uint16_t>(*major << 8 | *minor);
    return true;
  };
}

struct TKindName {
  const char* name;
  TMessageKind kind;
};

// MessageAt looks names up here and SimUsage lists them in this order, so a kind can be chosen and
// is shown in the help only if it has a row.
constexpr TKindName kKindNames[] = {
    {"identify", TMessageKind::Identify},
    {"entry", TMessageKind::BootloaderEntry},
    {"info", TMessageKind::InfoRequest},
    {"memory-read", TMessageKind::MemoryRead},
    {"programming-start", TMessageKind::ProgrammingStart},
    {"application-start", TMessageKind::ApplicationStart},
};

// "KIND" or "KIND:N", N from 1.
std::function<bool(const std::string&)> MessageAt(std::optional<TMessageAt>& target) {
  return [&target](const std::string& text) {
    const auto colon = text.find(':');
    // Without a colon the position is npos, and substr then takes the whole text as the name.
    const std::string name = text.substr(0, colon);
    const auto known = std::find_if(std::begin(kKindNames), std::end(kKindNames),
                                    [&](const TKindName& k) { return name == k.name; });
    if (known == std::end(kKindNames)) return false;
    TMessageAt at{known->kind, 1};
    // "identify:2" gives nth 2 and plain "identify" keeps 1; "identify:" fails as an empty number
    // and "identify:0" because counting starts at 1. `target` is set only after all of this has
    // passed.
    if (colon != std::string::npos && (!ParseInto(text.substr(colon + 1), at.nth) || at.nth == 0)) return false;
    target = at;
    return true;
  };
}

struct TPhaseName {
  const char* name;
  TPowerCutPhase phase;
  bool counts;  // takes a character count
};

// Read in both directions: ParsePowerCut goes from name to phase, PowerCutText from phase to name.
// Names must therefore be unique, and each phase needs a row.
constexpr TPhaseName kPhaseNames[] = {
    {"before", TPowerCutPhase::BeforeMessage, false},
    {"in-message", TPowerCutPhase::InMessage, true},
    {"in-answer", TPowerCutPhase::InAnswer, true},
    {"after", TPowerCutPhase::AfterMessage, false},
};

// Each --power-cut adds one, for the logger's next life.
std::function<bool(const std::string&)> PowerCuts(std::vector<TPowerCut>& target) {
  // Appends where the other setters overwrite, so the order on the command line is the order of
  // the cuts.
  return [&target](const std::string& text) {
    const auto cut = ParsePowerCut(text);
    if (cut) target.push_back(*cut);
    return cut.has_value();
  };
}

std::function<bool(const std::string&)> Probability(double& target) {
  return [&target](const std::string& text) {
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    // An empty text needs its own test, since strtod then stops at the terminating zero as if all
    // had been read. The range is written as a negated "inside" test because every comparison with
    // NaN is false, so "nan" is refused as well.
    if (text.empty() || *end != '\0' || !(value >= 0 && value <= 1)) return false;
    target = value;
    return true;
  };
}

std::function<bool(const std::string&)> Milliseconds(std::chrono::milliseconds& target) {
  return [&target](const std::string& text) {
    // The limit is one day, 86,400,000 ms.
    const auto value = ParseNumber(text, 24ULL * 3600 * 1000);
    if (value) target = std::chrono::milliseconds(*value);
    return value.has_value();
  };
}

std::function<bool(const std::string&)> Text(std::string& target) {
  return [&target](const std::string& text) {
    target = text;
    return !text.empty();
  };
}

std::function<bool(const std::string&)> Flag(bool& target) {
  // The assignment yields true, so it both sets the flag and reports success; the text passed in
  // is ignored.
  return [&target](const std::string&) { return target = true; };
}

struct TOption {
  const char* name;
  const char* value;  // name of the value in the usage text; nullptr for a flag
  // May hold line breaks; SimUsage indents what follows them to the help column.
  const char* help;
  std::function<bool(const std::string&)> set;
};

// The rows refer to fields of `o`, so the table must not be used after `o` is gone. The defaults
// named in the help texts are written by hand and have to follow the initial values of the
// settings.
std::vector<TOption> Options(TSimOptions& o) {
  TVirtualLoggerConfig& c = o.config;
  return {
      {"app-class", "CODE", "class of the running application (0x6617, Orv7WD)", Number(c.appClass)},
      {"app-version", "VER", "its firmware version, 1.52 or the word 0x0134 (1.52)", Version(c.appVersion)},
      {"bl3", nullptr, "start in the bootloader BL3 instead of the application", Flag(c.startInBl3)},
      {"platform", "CODE", "platform in the info answer (15);\nan unknown code (16, say) is the unknown-platform fault",
       Number(c.platform)},
      {"print", "CODE", "print in the info answer (19)", Number(c.print)},
      {"info", "WORD", "info word in the info answer (0)", Number(c.infoWord)},
      {"update-class", "CODE", "update class in the logger's memory (0x6617)", Number(c.updateClass)},
      {"update-id", "WORD", "update id in the logger's memory (0xFFFE);\nanother value is the other-update-id fault",
       Number(c.updateId)},
      {"restart-class", "CODE",
       "class that the application booted from the programmed\nimage answers with (0x6617); another value is the\nother-class-after-restart fault",
       Number(c.restartClass)},
      {"restart-version", "VER", "version that application answers with (1.52)", Version(c.restartVersion)},
      {"drop", "P", "lose each answer byte with probability P (0)", Probability(c.dropProbability)},
      {"corrupt", "P", "change each answer byte with probability P (0)", Probability(c.corruptProbability)},
      {"rx-drop", "P", "lose each byte it receives with probability P (0)", Probability(c.rxDropProbability)},
      {"rx-corrupt", "P", "change each byte it receives with probability P (0)", Probability(c.rxCorruptProbability)},
      {"noise", "P", "send random bytes before an answer with\nprobability P (0)", Probability(c.noiseProbability)},
      {"noise-bytes", "N", "how many random bytes make that noise (3)", Number(c.noiseBytes)},
      {"wrong-echo", "N", "echo data block N with other data and a valid checksum", OptionalNumber(c.wrongEchoAtBlock)},
      {"bad-block", "B", "block number B never holds what is written: every\necho of it has other data",
       OptionalNumber(c.badFlashBlock)},
      {"flaky-write", "P", "each block write goes wrong with probability P, as\none of --bad-block does (0)",
       Probability(c.writeFailProbability)},
      {"wrong-echo-char", "P",
       "with --wrong-echo or --bad-block, the write goes right\nand character P of the echo differs instead (0 is\n"
       "the ':', the data are 9 to 136), its checksum valid",
       OptionalNumber(c.wrongEchoCharacter)},
      {"silent-from", "N", "answer nothing from data block N on, as after\na power loss",
       OptionalNumber(c.silentFromBlock)},
      {"silent-on", "KIND[:N]",
       "answer nothing from the Nth message of KIND on\n(N is 1 unless given), as after a power loss",
       MessageAt(c.silentFromMessage)},
      {"change-answer", "KIND[:N]",
       "the answer to the Nth message of KIND has the\ncharacter of --change-char changed, its checksum or\nCRC valid",
       MessageAt(c.changedAnswerTo)},
      {"change-char", "P", "the character --change-answer changes (0: the first)", Number(c.changedCharacter)},
      {"power-cut", "CUT",
       "lose power at a message (CUT below); given again, the\nnext cut strikes after power came back",
       PowerCuts(c.powerCuts)},
      {"silent", nullptr, "answer nothing at all, as if unplugged", Flag(c.silentFromStart)},
      {"off", nullptr,
       "start with no logger on the adapter: the port is there,\nnothing answers until SIGUSR2 puts one on",
       Flag(c.startTakenOff)},
      {"no-bl3-switch", nullptr, "stay in the application on the bootloader-entry command",
       Flag(c.ignoreBootloaderEntry)},
      {"delay", "MS", "wait MS milliseconds before every answer (0)", Milliseconds(c.answerDelay)},
      {"seed", "N", "seed of every random fault (1)", Number(c.seed)},
      {"baud", "RATE", "pace both directions at RATE baud, 10 bits a character\n(default: unpaced)", Number(c.baud)},
      {"flash-out", "FILE", "at exit, write the programmed flash to FILE\n(format below)", Text(o.flashOut)},
      {"verbose", nullptr, "log what the logger receives and answers to\nstandard error", Flag(o.verbose)},
      {"help", nullptr, "show this text and exit", Flag(o.help)},
      {"version", nullptr, "show the program's version and exit", Flag(o.version)},
  };
}

}  // namespace

// Options set before a bad argument stay set in `options`, so after an error it is only partly
// filled. A repeated option overwrites its earlier value, except for those whose setter appends.
std::string ParseSimOptions(const std::vector<std::string>& args, TSimOptions& options) {
  const std::vector<TOption> table = Options(options);
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // rfind with position 0 can match only at the very start, which makes this a prefix test.
    if (arg.rfind("--", 0) != 0) return "unexpected argument '" + arg + "'";
    const auto equals = arg.find('=');
    // In "--baud=9600" the '=' is at 6, so the name is the 6 - 2 = 4 characters from position 2.
    // Only the first '=' divides, so a value may contain more of them.
    const std::string name = arg.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
    const auto option = std::find_if(table.begin(), table.end(), [&](const TOption& o) { return name == o.name; });
    if (option == table.end()) return "unknown option '--" + name + "'";
    std::string value;
    if (equals != std::string::npos) {
      if (!option->value) return "option '--" + name + "' takes no value";
      value = arg.substr(equals + 1);
    } else if (option->value) {
      if (i + 1 == args.size()) return "option '--" + name + "' needs a value (" + option->value + ")";
      // Takes the next argument whatever it looks like and steps over it: "--drop --verbose" fails
      // with '--verbose' as a bad value for drop.
      value = args[++i];
    }
    if (!option->set(value)) return "bad value '" + value + "' for option '--" + name + "'";
  }
  return {};
}

// Works from the outside in: "3:in-answer:5+2" first loses "+2", which sets backAfter to 2, then
// splits into "3", "in-answer" and "5" for message, phase and character.
std::optional<TPowerCut> ParsePowerCut(const std::string& text) {
  TPowerCut cut;
  std::string rest = text;
  if (const auto plus = rest.find('+'); plus != std::string::npos) {
    std::uint32_t back = 0;
    if (!ParseInto(rest.substr(plus + 1), back)) return std::nullopt;
    // Set only when a '+' was given, so "+0" (back at once) differs from no "+M" (stays off until
    // switched on).
    cut.backAfter = back;
    rest.erase(plus);
  }
  std::vector<std::string> parts;
  for (std::size_t from = 0;;) {
    const auto colon = rest.find(':', from);
    // Runs at least once, so parts[0] exists even for an empty text; ParseInto then refuses the
    // empty part.
    parts.push_back(rest.substr(from, colon == std::string::npos ? std::string::npos : colon - from));
    if (colon == std::string::npos) break;
    from = colon + 1;
  }
  if (parts.size() > 3 || !ParseInto(parts[0], cut.message) || cut.message == 0) return std::nullopt;
  if (parts.size() == 1) return cut;
  const auto phase = std::find_if(std::begin(kPhaseNames), std::end(kPhaseNames),
                                  [&](const TPhaseName& p) { return parts[1] == p.name; });
  if (phase == std::end(kPhaseNames)) return std::nullopt;
  cut.phase = phase->phase;
  // A third part is accepted only for phases that count characters: "3:before:5" is refused. When
  // it is left out, `character` keeps its initial value.
  if (parts.size() == 3 && (!phase->counts || !ParseInto(parts[2], cut.character))) return std::nullopt;
  return cut;
}

// Expects the phase of `cut` to be in kPhaseNames, since the result of the search is used without
// a test.
std::string PowerCutText(const TPowerCut& cut) {
  const auto phase = std::find_if(std::begin(kPhaseNames), std::end(kPhaseNames),
                                  [&](const TPhaseName& p) { return cut.phase == p.phase; });
  std::string text = std::to_string(cut.message) + ":" + phase->name;
  // One piece at a time: GCC 12 warns of an overlap that is not there in
  // "x" + std::to_string(...) at -O3.
  if (phase->counts) text.append(":").append(std::to_string(cut.character));
  // Tests for presence and not for zero, so a cut with backAfter 0 is written with "+0" and reads
  // back the same.
  if (cut.backAfter) text.append("+").append(std::to_string(*cut.backAfter));
  return text;
}

std::string SimUsage() {
  constexpr std::size_t kHelpColumn = 24;
  // Options needs an object to bind its setters to; here only names and help texts are used, and
  // no setter is called.
  TSimOptions unused;
  std::string text =
      "Usage: orv7-sim [OPTION]...\n"
      "A virtual Orv7WD data logger on a pseudo-terminal. The first line of standard\n"
      "output is the path of its port; point the updater at it. Serves until SIGINT\n"
      "or SIGTERM. Without options it is a healthy logger, firmware 1.52, running its\n"
      "application. Numbers are decimal or hexadecimal with 0x.\n"
      "The pseudo-terminal is the logger's USB serial adapter. SIGUSR2 takes the\n"
      "logger off it (the port stays, nothing answers) or, when none is on, puts a\n"
      "new one on, as the options make it: a production bench's loggers, one after\n"
      "another.\n\n";
  for (const TOption& option : Options(unused)) {
    // At least two blanks must remain before column 24. "  --app-class CODE" has 18 characters and
    // gets 6 blanks; "  --restart-version VER" has 23, so its help starts on the next line.
    std::string left = std::string("  --") + option.name + (option.value ? std::string(" ") + option.value : "");
    // A long option and its value get a line of their own.
    left += left.size() + 2 > kHelpColumn ? "\n" + std::string(kHelpColumn, ' ')
                                          : std::string(kHelpColumn - left.size(), ' ');
    std::string help = option.help;
    // The search resumes just behind the break it has handled, among the inserted blanks, so each
    // break is indented once.
    for (auto at = help.find('\n'); at != std::string::npos; at = help.find('\n', at + 1))
      help.insert(at + 1, kHelpColumn, ' ');
    text += left + help + "\n";
  }
  text +=
      "\nData block N counts the blocks received since the logger last entered BL3,\n"
      "from 0; a logger that stays in BL3 goes on counting over repeated runs.\n"
      "\nKIND is one of:\n ";
  for (const TKindName& kind : kKindNames) text += std::string(" ") + kind.name;
  // The phases and their defaults are spelled out in this text and not taken from kPhaseNames, so
  // a change to that table or to ParsePowerCut has to be made here too.
  text +=
      "\nThe Nth message of a kind is counted from 1 over the logger's life, answered\n"
      "or not: in an update identify:2 follows the bootloader-entry command and\n"
      "identify:3 the application start.\n"
      "\nCUT is N[:PHASE[:C]][+M]: power is lost at the Nth message received since\n"
      "power came on (from 1, blank frames included). PHASE is before (the default:\n"
      "the message is lost), in-message (after C of its characters), in-answer (it\n"
      "is acted on, C characters of its answer go out) or after (its whole answer\n"
      "goes out); C is 1 unless given. With +M power comes back by itself after M\n"
      "more messages reached the dead logger (+0: at once); without it SIGUSR1\n"
      "brings it back. The flash survives; a logger whose programming started and\n"
      "whose vector block was not written since comes back in BL3, any other in\n"
      "its application (that of the programmed image once an update finished).\n"
      "\nThe flash file holds one Intel HEX data record per programmed block, in\n"
      "rising block order: 64 data bytes, the block number in the address field\n"
      "(block n holds byte addresses n*64 to n*64+63), then the end record\n"
      ":00000001FF; one record a line, lines end with a line feed.\n"
      "\nExit status: 0 after a signal, 1 when serving or writing the flash file\n"
      "failed, 2 for a bad command line.\n";
  return text;
}

}  // namespace orv::sim
