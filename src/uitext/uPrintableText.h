#pragma once
// Text from outside the program (a port name, a file name, a firmware file's
// date) as it may be shown: on a terminal, in a window, in the report log.
#include <string>
#include <string_view>

namespace orv {

// `text` with every character that could disguise what is shown escaped:
// each byte of a control character as "\xHH", in capital hexadecimal: C0
// (ESC, CR, LF, NUL ...), DEL, and C1 both as UTF-8 (U+0080 to U+009F) and as
// a lone byte 0x80 to 0x9F, which an 8-bit terminal takes for a control; each
// byte that starts no valid UTF-8 character (Latin-1 text, a cut or overlong
// sequence) as "\xHH" as well; and the characters that reorder or break a
// line, the bidirectional embeddings, overrides and isolates (U+202A to
// U+202E, U+2066 to U+2069) and the line and paragraph separators (U+2028,
// U+2029), as "\u202E". Printable ASCII and other valid UTF-8 such as
// "München" stay as they are, byte for byte. So no terminal escape sequence,
// no line break and no reordering of a file or a port name reaches a
// terminal, a window or the log.
//
// A backslash stays as it is. Escaping it would change printable text
// (Windows port names hold backslashes), and leaving it keeps the function
// idempotent: a text made printable in one process and shown by another (the
// several-ports runner and its processes) is not escaped twice. The price is
// that "\x1B" may also be four characters of the text itself; what is shown
// is only read by people, never parsed back.
std::string PrintableText(std::string_view text);

// Outside text made printable, in double quotes: how a message names a file
// or a port ("/dev/ttyUSB0" with its quotes).
std::string QuotedText(std::string_view text);

// The columns that printable `text` takes on a terminal: a combining mark or a
// zero-width character none, an East Asian wide character or an emoji two,
// any other character, and each byte that starts no valid UTF-8 character,
// one.
std::size_t TextColumns(std::string_view text);

// The longest start of `text` that takes at most `columns` columns; a
// character is never split.
std::string_view FirstColumns(std::string_view text, std::size_t columns);

// The longest end of `text` that takes at most `columns` columns.
std::string_view LastColumns(std::string_view text, std::size_t columns);

}  // namespace orv
