"""Names and texts as the batch command and the recording reader show them.

A file name is bytes to the system and need not be UTF-8 (Latin-1 names from
old archives and USB sticks); a field of a recording may hold any byte. Both
are shown losslessly in printable UTF-8: the text is decoded as UTF-8, and a
backslash becomes ``\\\\``, a byte that is not part of UTF-8 and a control
character below U+0020 or DEL become ``\\xNN``, and a C1 control character
(U+0080 to U+009F) becomes ``\\u00NN``. The demo shows texts by the same rule.
"""

from typing import Union

_SURROGATE_ESCAPES = range(0xDC80, 0xDD00)  # the bytes 0x80-0xFF that were not UTF-8


def _escaped_character(character: str) -> str:
    code = ord(character)
    if character == "\\":
        return "\\\\"
    if code < 0x20 or code == 0x7F:
        return f"\\x{code:02x}"
    if code in _SURROGATE_ESCAPES:
        return f"\\x{code - 0xDC00:02x}"
    if 0x80 <= code < 0xA0 or 0xD800 <= code < 0xE000:
        return f"\\u{code:04x}"
    return character


def printable(text: Union[str, bytes]) -> str:
    """`text` (bytes, or a name from the system, whose undecodable bytes are
    surrogate escapes) in printable UTF-8 by the rule above."""
    if isinstance(text, bytes):
        text = text.decode("utf-8", errors="surrogateescape")
    if text.isprintable() and "\\" not in text:
        return text
    return "".join(_escaped_character(character) for character in text)
