#pragma once
// Text between the program and the Windows API (Windows only). The program's
// strings are UTF-8 throughout: its application manifest (Utf8CodePage.rc)
// makes UTF-8 the process's code page, so argv arrives in UTF-8 as well. The
// W functions take and give UTF-16; these are the only conversions.
#include <string>
#include <string_view>

namespace orv {

// UTF-8 to UTF-16; a sequence that is no UTF-8 becomes U+FFFD.
std::wstring WideFromUtf8(std::string_view text);

// UTF-16 to UTF-8; an unpaired surrogate becomes U+FFFD.
std::string Utf8FromWide(std::wstring_view text);

// The system's text of an error code (GetLastError(), a registry result), in
// UTF-8 and without the full stop and line break at its end; "error N" when
// the system has no text for it.
std::string SystemErrorText(unsigned long error);

}  // namespace orv
