#include "DatabaseUri.h"

#include <libpq-fe.h>

#include <cctype>
#include <memory>
#include <utility>
#include <vector>

#include "platform/Sha256.h"

namespace orv {
namespace {

// Where a password stands in a URI: from `begin`, `size` characters.
struct TSpan {
  std::size_t begin;
  std::size_t size;
};

// The URI's percent-encoding undone; a "%" without two hexadecimal digits
// after it stays as it is.
std::string PercentDecoded(const std::string& text) {
  std::string decoded;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
      decoded += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      decoded += text[i];
    }
  }
  return decoded;
}

// The passwords of `uri`, found as libpq finds them: the user's part ends at
// the first "@" that comes before any "/", and a password follows the first
// ":" in it; each parameter after the "?" is "keyword=value", split at "&",
// its keyword percent-encoded perhaps.
std::vector<TSpan> PasswordSpans(const std::string& uri) {
  std::vector<TSpan> spans;
  const std::size_t scheme = uri.find("://");
  if (scheme == std::string::npos) return spans;
  const std::size_t start = scheme + 3;
  std::size_t afterUser = start;
  const std::size_t designator = uri.find_first_of("@/", start);
  if (designator != std::string::npos && uri[designator] == '@') {
    const std::size_t colon = uri.find(':', start);
    if (colon < designator) spans.push_back({colon + 1, designator - colon - 1});
    afterUser = designator + 1;
  }
  const std::size_t query = uri.find('?', afterUser);
  if (query == std::string::npos) return spans;
  for (std::size_t begin = query + 1; begin <= uri.size();) {
    const std::size_t end = std::min(uri.find('&', begin), uri.size());
    const std::size_t equals = uri.find('=', begin);
    if (equals < end && PercentDecoded(uri.substr(begin, equals - begin)) == "password")
      spans.push_back({equals + 1, end - equals - 1});
    begin = end + 1;
  }
  return spans;
}

// Replaces every `part` in `text`.
void ReplaceAll(std::string& text, const std::string& part, const std::string& by) {
  if (part.empty()) return;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + by.size()))
    text.replace(at, part.size(), by);
}

using TOptions = std::unique_ptr<PQconninfoOption, decltype(&PQconninfoFree)>;

// libpq's reading of `uri`; null, and why in `why`, when it cannot read it.
TOptions Parsed(const std::string& uri, std::string& why) {
  char* message = nullptr;
  TOptions options(PQconninfoParse(uri.c_str(), &message), PQconninfoFree);
  if (message) {
    why = message;
    PQfreemem(message);
  }
  while (!why.empty() && (why.back() == '\n' || why.back() == ' ')) why.pop_back();
  return options;
}

// The password that libpq reads from `uri`, or none.
std::optional<std::string> PasswordIn(const std::string& uri) {
  std::string why;
  const TOptions options = Parsed(uri, why);
  if (!options) return std::nullopt;
  for (const PQconninfoOption* option = options.get(); option->keyword; ++option)
    if (std::string(option->keyword) == "password" && option->val) return std::string(option->val);
  return std::nullopt;
}

// `text`, a message of libpq's about `uri`, with every password of `uri` in
// it, as written there or decoded, replaced by kHiddenPassword.
std::string WithoutPasswordOf(const std::string& uri, std::string text) {
  for (const TSpan& span : PasswordSpans(uri)) {
    const std::string written = uri.substr(span.begin, span.size);
    ReplaceAll(text, written, kHiddenPassword);
    ReplaceAll(text, PercentDecoded(written), kHiddenPassword);
  }
  if (const std::optional<std::string> password = PasswordIn(uri)) ReplaceAll(text, *password, kHiddenPassword);
  return text;
}

// The settings of `uri` that name its database: every one that libpq reads
// from it but the password, a "keyword=value" line each in libpq's order.
std::string DatabaseTarget(const std::string& uri) {
  std::string why;
  const TOptions options = Parsed(uri, why);
  std::string target;
  if (!options) return target;
  for (const PQconninfoOption* option = options.get(); option->keyword; ++option) {
    if (!option->val || std::string(option->keyword) == "password") continue;
    target += std::string(option->keyword) + "=" + option->val + "\n";
  }
  return target;
}

}  // namespace

std::string UriWithoutPassword(const std::string& uri) {
  std::string shown = uri;
  const std::vector<TSpan> spans = PasswordSpans(uri);
  for (auto span = spans.rbegin(); span != spans.rend(); ++span)
    shown.replace(span->begin, span->size, kHiddenPassword);
  // A password that libpq would still find there, written in a way that the
  // spans above miss, is not shown either: then only the scheme is.
  const std::optional<std::string> left = PasswordIn(shown);
  if (left && *left != kHiddenPassword) return uri.substr(0, uri.find("://") + 3) + "...";
  return shown;
}

std::optional<std::string> UriFault(const std::string& uri) {
  std::string why;
  if (Parsed(uri, why)) return std::nullopt;
  return WithoutPasswordOf(uri, why.empty() ? "libpq cannot read it" : why);
}

std::string SpoolName(const std::string& uri) {
  return "orv7_attempt-" + HexDigits(Sha256(DatabaseTarget(uri))).substr(0, 16) + ".spool";
}

}  // namespace orv
