#include "PrintableText.h"

#include <cstdio>

namespace {

// Bytes of the UTF-8 character that starts the text; 0 when it is none.
std::size_t CharacterLength(std::string_view text) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    std::size_t length = 0;
    unsigned low = 0x80, high = 0xBF; // range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        low = lead == 0xC2 ? 0xA0 : 0x80; // C1 controls steer a terminal too
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;  // no overlong forms
        high = lead == 0xED ? 0x9F : 0xBF; // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    if (text.size() < length || byte(1) < low || byte(1) > high)
        return 0;
    for (std::size_t i = 2; i < length; ++i)
        if (byte(i) < 0x80 || byte(i) > 0xBF)
            return 0;
    return length;
}

} // namespace

// The byte-order mark, a zero-width no-break space.
constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";

std::string PrintableText(std::string_view text) {
    std::string shown;
    shown.reserve(text.size());
    while (!text.empty()) {
        const auto c = static_cast<unsigned char>(text.front());
        // A tab neither ends the line nor steers the terminal.
        std::size_t length = (c >= 0x20 && c < 0x7F) || c == '\t' ? 1
                             : c >= 0x80                          ? CharacterLength(text)
                                                                  : 0;
        if (length == 3 && text.starts_with(ByteOrderMark)) {
            shown += "{0xFEFF}"; // invisible, and dropped where text becomes a QString
        } else if (length > 0) {
            shown.append(text.substr(0, length));
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "{0x%02X}", c);
            shown += hex;
            length = 1;
        }
        text.remove_prefix(length);
    }
    return shown;
}
