#include "ReplyForm.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <initializer_list>

namespace {

bool IsHex(char c) {
    return std::isxdigit(static_cast<unsigned char>(c)) != 0;
}

bool AllHex(std::string_view text) {
    for (char c : text)
        if (!IsHex(c))
            return false;
    return !text.empty();
}

// A reply of one fixed length: whole at that length with the prompt last.
ReplyProgress FixedLength(std::string_view received, std::size_t length) {
    if (received.size() < length)
        return ReplyProgress::Partial;
    return received.size() == length && received.back() == '>' ? ReplyProgress::Whole
                                                               : ReplyProgress::Malformed;
}

// A reply of hexadecimal digits and the prompt, with one of the given numbers
// of digits: damaged as soon as anything else stands where a digit belongs, so
// that a damaged reply is known before the rest of it has come.
ReplyProgress HexRecord(std::string_view received, std::initializer_list<std::size_t> digits) {
    std::size_t n = 0;
    while (n < received.size() && IsHex(received[n]))
        ++n;
    const std::size_t most = std::max(digits);
    if (n == received.size())
        return n <= most ? ReplyProgress::Partial : ReplyProgress::Malformed;
    const bool counted = std::find(digits.begin(), digits.end(), n) != digits.end();
    return counted && received[n] == '>' && received.size() == n + 1 ? ReplyProgress::Whole
                                                                     : ReplyProgress::Malformed;
}

// The start of a reply that is not hexadecimal digits: partial while it can
// still become `whole`.
bool Begins(std::string_view received, std::string_view whole) {
    return whole.starts_with(received);
}

constexpr std::size_t ScanLength = 8 * 5 + 1;
// A settings line is "CTRL=hh CHn UNIPOLAR SINGLE-ENDED FULL POWER-DOWN N=hhhh".
constexpr std::size_t LongestSettings = 80;

} // namespace

ReplyForm ReplyFormOf(std::string_view query) {
    if (query == "R")
        return ReplyForm::Reading;
    if (query == "A")
        return ReplyForm::Scan;
    if (query == "U")
        return ReplyForm::Sample;
    if (query == "-")
        return ReplyForm::StepBack;
    if (query == "XA")
        return ReplyForm::Settings;
    if (query.size() == 4 && query.starts_with("XX") && AllHex(query.substr(2)))
        return ReplyForm::PromptOnly;
    if (query.size() == 5 && query[0] == 'Z' && AllHex(query.substr(1)))
        return ReplyForm::SampleCount;
    return ReplyForm::FreeForm;
}

ReplyProgress ReplyProgressOf(ReplyForm form, std::string_view received) {
    if (form == ReplyForm::FreeForm)
        return ReplyProgress::Partial;
    if (received == "?>")
        return ReplyProgress::Whole;
    if (received == "?")
        return ReplyProgress::Partial;
    switch (form) {
    case ReplyForm::PromptOnly:
        return FixedLength(received, 1);
    case ReplyForm::Reading:
        return HexRecord(received, {4});
    case ReplyForm::Scan:
        return FixedLength(received, ScanLength);
    case ReplyForm::Sample:
        if (Begins(received, "END.>"))
            return received.size() == 5 ? ReplyProgress::Whole : ReplyProgress::Partial;
        return HexRecord(received, {6, 8}); // two data bytes or three
    case ReplyForm::SampleCount:
        return FixedLength(received, 7);
    case ReplyForm::StepBack:
        return HexRecord(received, {2});
    case ReplyForm::Settings:
        if (!received.empty() && received.back() == '>')
            return ReplyProgress::Whole;
        return received.size() >= LongestSettings ? ReplyProgress::Malformed
                                                  : ReplyProgress::Partial;
    case ReplyForm::FreeForm:
        break;
    }
    return ReplyProgress::Partial;
}
