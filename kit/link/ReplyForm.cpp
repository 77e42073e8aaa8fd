#include "ReplyForm.h"

#include <cctype>
#include <cstddef>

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
    switch (form) {
    case ReplyForm::PromptOnly:
        return FixedLength(received, 1);
    case ReplyForm::Reading:
        return FixedLength(received, 5);
    case ReplyForm::Scan:
        return FixedLength(received, ScanLength);
    case ReplyForm::Sample:
        if (received == "END.>")
            return ReplyProgress::Whole;
        return FixedLength(received, 7);
    case ReplyForm::SampleCount:
        return FixedLength(received, 7);
    case ReplyForm::StepBack:
        return FixedLength(received, 3);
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
