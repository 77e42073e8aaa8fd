// The module's replies as the converter panel and the sampling tool read
// them: single and scan reads, sample transfer records, and the codes and
// voltage texts made from them.
#include "Conversion.h"
#include "FuzzInput.h"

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
    return 0;
}
