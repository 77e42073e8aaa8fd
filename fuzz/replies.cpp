// The module's replies as the converter panel and the sampling tool read
// them: single and scan reads, sample transfer records, and the codes and
// voltage texts made from them.
#include "Conversion.h"
#include "FuzzInput.h"
#include "ReplyForm.h"

#include <string_view>

namespace {

void Show(RawReading raw) {
    const Codes codes = CodesOf(raw);
    fuzz::Check(codes.code < 4096 && codes.signedCode >= -2048 && codes.signedCode < 2048,
                "a code lies in the converter's range");
    (void)VoltsText(CodeToVolts(codes.code, 0, 4.096), codes.code, 0, 4095);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray reply = fuzz::Bytes(data, size);
    if (const std::optional<RawReading> single = ParseSingleReply(reply))
        Show(*single);
    if (const auto scan = ParseScanReply(reply))
        for (const RawReading raw : *scan)
            Show(raw);
    const SampleReply sample = ParseSampleReply(reply);
    if (sample.kind == SampleReply::Kind::Sample) {
        fuzz::Check(reply.size() >= 6, "a sample record has its six characters");
        Show(sample.raw);
    }
    (void)ReadControlFields(QString::fromLatin1(reply));

    // Where a reply of each known form ends: a whole one ends with the prompt,
    // and every reply ends by the time it has grown past its form's length.
    const std::string_view text(reply.constData(), std::size_t(reply.size()));
    (void)ReplyFormOf(text);
    for (ReplyForm form :
         {ReplyForm::PromptOnly, ReplyForm::Reading, ReplyForm::Scan, ReplyForm::Sample,
          ReplyForm::SampleCount, ReplyForm::StepBack, ReplyForm::Settings}) {
        const ReplyProgress progress = ReplyProgressOf(form, text);
        if (progress == ReplyProgress::Whole)
            fuzz::Check(!text.empty() && text.back() == '>', "a whole reply ends with its prompt");
        if (text.size() > 80)
            fuzz::Check(progress != ReplyProgress::Partial, "no known reply is that long");
    }
    return 0;
}
