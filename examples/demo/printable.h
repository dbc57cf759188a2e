// Texts as the demo shows them in its messages: file names (bytes to the
// system, not necessarily UTF-8) and fields of a recording may hold any byte.
// They are shown losslessly in printable UTF-8, by the same rule as the
// Python package's batch command: valid UTF-8 is kept, a backslash becomes
// "\\", a byte that is not part of UTF-8 and a control character below
// U+0020 or DEL become "\xNN", and a C1 control character (U+0080 to U+009F)
// becomes "\u00NN".
#pragma once

#include <string>
#include <string_view>

namespace demo {

std::string Printable(std::string_view text);

}  // namespace demo
