// Text from outside (file names, fields of a file) made safe to print on a
// terminal line: no control bytes, no broken characters.
#pragma once
#include <string>
#include <string_view>

// UTF-8 text and tabs as they are; other control bytes and bytes that are no
// UTF-8 as the serial window shows them, {0x0A}, so that one message stays
// one line; an invisible byte-order mark as {0xFEFF}.
std::string PrintableText(std::string_view text);
