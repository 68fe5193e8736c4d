#include "uUdevRules.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <set>

namespace orv {
namespace {

// Whether `c` is in the bracket expression that begins at pattern[at] ("[");
// `end` is then the place after its "]". Nothing when it has no "]": the "["
// is then a character like any other.
std::optional<bool> InBracket(std::string_view pattern, std::size_t at, char c, std::size_t& end) {
  std::size_t i = at + 1;
  const bool negated = i < pattern.size() && (pattern[i] == '!' || pattern[i] == '^');
  if (negated) ++i;
  bool found = false;
  // A "]" right at the start is one of the characters.
  for (bool first = true; i < pattern.size() && (first || pattern[i] != ']'); first = false) {
    const bool range = i + 2 < pattern.size() && pattern[i + 1] == '-' && pattern[i + 2] != ']';
    const char high = range ? pattern[i + 2] : pattern[i];
    if (pattern[i] <= c && c <= high) found = true;
    i += range ? 3 : 1;
  }
  if (i >= pattern.size()) return std::nullopt;
  end = i + 1;
  return found != negated;
}

// One alternative of a pattern against the whole of `text`. A "*" that did
// not lead to a match takes one character more of the text, as in fnmatch.
bool GlobMatches(std::string_view pattern, std::string_view text) {
  std::size_t p = 0;
  std::size_t t = 0;
  std::optional<std::size_t> afterStar;
  std::size_t starTook = 0;  // where in the text the last "*" ends so far
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      afterStar = ++p;
      starTook = t;
      continue;
    }
    if (p < pattern.size()) {
      std::size_t next = p + 1;
      bool matches = false;
      if (pattern[p] == '?') {
        matches = true;
      } else if (pattern[p] == '[') {
        const std::optional<bool> in = InBracket(pattern, p, text[t], next);
        matches = in ? *in : text[t] == '[';
      } else if (pattern[p] == '\\' && p + 1 < pattern.size()) {
        matches = pattern[p + 1] == text[t];
        next = p + 2;
      } else {
        matches = pattern[p] == text[t];
      }
      if (matches) {
        p = next;
        ++t;
        continue;
      }
    }
    if (!afterStar) return false;
    p = *afterStar;
    t = ++starTook;
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

// A key of a rule: ATTRS{idVendor}=="1a86" is ATTRS{idVendor}, == and 1a86.
struct TRuleKey {
  std::string name;
  std::string_view operation;  // one of kOperations
  std::string value;
};

// The longer operations first, so that "==" is not read as "=".
constexpr std::string_view kOperations[] = {"==", "!=", "+=", "-=", ":=", "="};

// The keys of a rule; none when one of them does not read as a key, for
// udev then ignores the rule.
std::vector<TRuleKey> RuleKeys(std::string_view rule) {
  std::vector<TRuleKey> keys;
  std::size_t i = 0;
  const auto skip = [&](bool commas) {
    while (i < rule.size() && (std::isspace(static_cast<unsigned char>(rule[i])) != 0 || (commas && rule[i] == ',')))
      ++i;
  };
  for (skip(true); i < rule.size(); skip(true)) {
    const std::size_t start = i;
    while (i < rule.size() && (std::isalnum(static_cast<unsigned char>(rule[i])) != 0 || rule[i] == '_')) ++i;
    if (i < rule.size() && rule[i] == '{') {
      const std::size_t close = rule.find('}', i);
      if (close == std::string_view::npos) return {};
      i = close + 1;
    }
    TRuleKey key{std::string(rule.substr(start, i - start)), {}, {}};
    skip(false);
    for (const std::string_view operation : kOperations) {
      if (rule.substr(i).starts_with(operation)) {
        key.operation = operation;
        break;
      }
    }
    if (key.name.empty() || key.operation.empty()) return {};
    i += key.operation.size();
    skip(false);
    if (i < rule.size() && rule[i] == 'e') ++i;  // e"...": a value with C escapes
    if (i >= rule.size() || rule[i] != '"') return {};
    for (++i; i < rule.size() && rule[i] != '"'; ++i) {
      if (rule[i] == '\\' && i + 1 < rule.size() && rule[i + 1] == '"') ++i;
      key.value += rule[i];
    }
    if (i >= rule.size()) return {};
    ++i;
    keys.push_back(std::move(key));
  }
  return keys;
}

// The device's value for a key that compares one of its USB ids; nothing
// for any other key.
std::optional<std::string_view> IdValue(std::string_view key, const TUsbIds& ids) {
  if (key == "ATTRS{idVendor}" || key == "ATTR{idVendor}" || key == "ENV{ID_VENDOR_ID}") return ids.identity.vendorId;
  if (key == "ATTRS{idProduct}" || key == "ATTR{idProduct}" || key == "ENV{ID_MODEL_ID}") return ids.identity.productId;
  if (key == "ENV{PRODUCT}") return ids.product;
  return std::nullopt;
}

bool NamesDevice(std::string_view rule, const TUsbIds& ids) {
  bool named = false;
  for (const TRuleKey& key : RuleKeys(rule)) {
    const std::optional<std::string_view> value = IdValue(key.name, ids);
    if (!value || (key.operation != "==" && key.operation != "!=")) continue;
    const bool matches = UdevPatternMatches(key.value, *value);
    if (matches != (key.operation == "==")) return false;
    named = named || key.operation == "==";
  }
  return named;
}

}  // namespace

bool UdevPatternMatches(std::string_view pattern, std::string_view value) {
  for (std::size_t start = 0;;) {
    const std::size_t bar = pattern.find('|', start);
    if (GlobMatches(pattern.substr(start, bar - start), value)) return true;
    if (bar == std::string_view::npos) return false;
    start = bar + 1;
  }
}

std::vector<std::size_t> RulesNamingDevice(std::string_view text, const TUsbIds& ids) {
  std::vector<std::size_t> lines;
  std::string rule;
  std::size_t ruleLine = 0;
  std::size_t number = 0;
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    ++number;
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (rule.empty()) {
      const std::size_t first = line.find_first_not_of(" \t");
      if (first == std::string_view::npos || line[first] == '#') continue;
      ruleLine = number;
    }
    if (line.ends_with('\\')) {
      rule.append(line.substr(0, line.size() - 1));
      continue;
    }
    rule.append(line);
    if (NamesDevice(rule, ids)) lines.push_back(ruleLine);
    rule.clear();
  }
  if (!rule.empty() && NamesDevice(rule, ids)) lines.push_back(ruleLine);
  return lines;
}

std::vector<std::string> RulesFilesInEffect(const std::vector<std::string>& paths) {
  std::vector<std::string> inEffect;
  std::set<std::string, std::less<>> names;
  for (const std::string& path : paths) {
    const std::string_view name = std::string_view(path).substr(path.find_last_of('/') + 1);
    if (name.ends_with(".rules") && names.emplace(name).second) inEffect.push_back(path);
  }
  return inEffect;
}

}  // namespace orv
