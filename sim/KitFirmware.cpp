/*
 * Runs the command prompt of the kit. Receive sorts each byte into stop request, escape sequence
 * or command character, and command either acts at once or gathers a longer command in FPending. A
 * burst is only timed while it runs: finishBurst works out all its samples in one go when the
 * timer fires or ">" arrives. Upload and step back then move FNext through those samples. A reset
 * reaches Stop, which abandons a half-typed command and a running burst.
 */
#include "KitFirmware.h"

#include "Converter.h"
#include "Module.h"

#include <algorithm>
#include <cctype>

namespace sim {

namespace {

constexpr uint8_t Esc = 0x1B;

// The width is fixed: short values get leading zeros and digits above it are lost, so callers mask
// or limit the value first.
std::string hex(uint32_t value, int digits) {
    static const char symbols[] = "0123456789ABCDEF";
    std::string text(digits, '0');
    for (int i = digits - 1; i >= 0; --i, value >>= 4)
        text[i] = symbols[value & 0xF];
    return text;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Rounds up so the timer never fires before the last sample period is over: 1024 samples need
// 170,666.7 us and get 170,667. The product needs 64 bits, as 8192 * 1,000,000 does not fit in 32.
uint64_t burstMicros(uint32_t samples) {
    return (uint64_t{samples} * 1'000'000 + KitFirmware::SamplesPerSecond - 1) /
           KitFirmware::SamplesPerSecond;
}

} // namespace

// The text carries its own prompt at the end, so the "?" command adds none.
std::string KitFirmware::HelpText(const std::string& version) {
    return "\r\n" + version +
           "\r\n XXhh  set control byte"
           "\r\n XA    show settings"
           "\r\n R     read one conversion"
           "\r\n A     read all 8 channels"
           "\r\n Zhhhh samples per burst"
           "\r\n C     take a burst (> stops it)"
           "\r\n U     upload next sample"
           "\r\n -     back one sample"
           "\r\n ESC R return to monitor\r\n>";
}

// FSampleCount is left alone, so a count set before a reset still holds after the next start. The
// greeting goes through Reply and not Answer, which keeps it out of the count of replies that can
// stall.
void KitFirmware::Start(const std::string& version) {
    FVersion = version;
    FPending.clear();
    FEscape = false;
    FSampling = false;
    FSamples.clear();
    FNext = 0;
    FModule.Reply("\r\n" + version + " READY\r\n>");
}

void KitFirmware::Stop() {
    FSampling = false;
    // Orphans the completion timer of a burst that was running.
    ++FBurst;
    FPending.clear();
    FEscape = false;
}

void KitFirmware::Receive(uint8_t byte) {
    if (FSampling) {
        // The burst loop only watches for the stop request.
        if (byte == '>') {
            uint64_t elapsed = FModule.Now() - FBurstStart;
            // The extra one is the sample taken at time 0: a stop after 1000 us gives 6 + 1 = 7
            // samples. Near the end of the burst this can exceed the count asked for, hence the
            // limit below.
            uint64_t taken = elapsed * SamplesPerSecond / 1'000'000 + 1;
            finishBurst(static_cast<uint32_t>(std::min<uint64_t>(taken, FSampleCount)), true);
        }
        // Other bytes, ESC included, vanish without an echo while a burst runs.
        return;
    }
    if (byte == Esc || FEscape) {
        escape(byte);
        return;
    }
    FModule.Echo(byte);
    // The echo above returns the byte as typed; only the interpretation ignores case.
    command(static_cast<char>(std::toupper(byte)));
}

void KitFirmware::escape(uint8_t byte) {
    if (!FModule.IsBirch())
        FModule.Echo(byte);
    // A repeated ESC keeps the sequence open, so ESC ESC R still resets. Any other byte closes it,
    // and is dropped unless it is R.
    if (byte == Esc) {
        FEscape = true;
        return;
    }
    FEscape = false;
    // The reset changes the line to 1200 baud, so it waits until the echo has left at the present
    // rate.
    if (byte == 'R')
        FModule.WhenSent([this] { FModule.PressResetButton(); });
}

void KitFirmware::fail() {
    FPending.clear();
    FModule.Answer("?>");
}

void KitFirmware::command(char c) {
    Converter& converter = FModule.converter();
    if (!FPending.empty()) {
        if (FPending == "X" && c == 'A') {
            FPending.clear();
            FModule.Answer(settings() + ">");
            return;
        }
        if (FPending == "X" && c == 'X') {
            FPending = "XX";
            return;
        }
        // After a lone X only A or X may follow. Later characters must be hex digits, so even a
        // carriage return in mid-command is refused.
        if (FPending == "X" || hexDigit(c) < 0) {
            fail();
            return;
        }
        FPending += c;
        // "XX8F" is complete at four characters, with its digits at positions 2 and 3: 8 * 16 + 15
        // = 0x8F.
        if (FPending.size() == 4 && FPending[0] == 'X') {
            converter.SetControlByte(
                static_cast<uint8_t>(hexDigit(FPending[2]) * 16 + hexDigit(FPending[3])));
            FPending.clear();
            FModule.Answer(">");
        } else if (FPending.size() == 5 && FPending[0] == 'Z') {
            uint32_t count = 0;
            for (size_t i = 1; i < 5; ++i)
                count = count * 16 + hexDigit(FPending[i]);
            // A count beyond the memory is cut, not refused: Z4000 asks for 16384 and is answered
            // with N=2000, which is 8192. Zero is accepted.
            FSampleCount = std::min(count, MemoryRecords);
            FPending.clear();
            FModule.Answer("N=" + hex(FSampleCount, 4) + ">");
        }
        return;
    }
    switch (c) {
    case 'X':
    case 'Z':
        FPending = c;
        break;
    case 'R':
        FModule.Answer(hex(converter.Convert(FModule.Seconds()), 4) + ">");
        break;
    case 'A': {
        // One conversion per input, 1/6 ms apart, with the present coding and mode.
        std::string reply;
        for (int channel = 0; channel < 8; ++channel) {
            uint8_t control = Converter::WithChannel(converter.ControlByte(), channel);
            // Simulated time stands still in this loop, so the spacing is added by hand: channel 7
            // is converted 7/6000 s after channel 0. The stored control byte is not changed by the
            // scan.
            double at = FModule.Seconds() + static_cast<double>(channel) / SamplesPerSecond;
            reply += hex(converter.ConvertWith(control, at), 4) + " ";
        }
        FModule.Answer(reply + ">");
        break;
    }
    case 'C':
        startBurst();
        break;
    case 'U':
        upload();
        break;
    case '-':
        stepBack();
        break;
    case '?':
        FModule.Answer(HelpText(FVersion));
        break;
    case ' ':
    case '\r':
    case '\n':
    case '>':
        break; // echoed only
    default:
        fail();
        break;
    }
}

void KitFirmware::startBurst() {
    FSamples.clear();
    FNext = 0;
    // An empty burst has nothing to wait for and prompts at once; the samples of the previous
    // burst are gone all the same.
    if (FSampleCount == 0) {
        FModule.Answer(">");
        return;
    }
    FSampling = true;
    FBurstStart = FModule.Now();
    // The timer remembers its own burst number. Without it, a burst stopped early and followed by
    // a new one would let the old timer end the new burst too soon.
    uint64_t burst = ++FBurst;
    FModule.After(burstMicros(FSampleCount), [this, burst] {
        if (FSampling && burst == FBurst)
            finishBurst(FSampleCount, false);
    });
}

// The samples are computed afterwards from their nominal times. No command can change the control
// byte meanwhile, but an input signal replaced during the burst applies to all of its samples.
void KitFirmware::finishBurst(uint32_t taken, bool aborted) {
    // Sample i was converted at i / 6000 s into the burst.
    Converter& converter = FModule.converter();
    double start = static_cast<double>(FBurstStart) / 1e6;
    FSamples.reserve(taken);
    for (uint32_t i = 0; i < taken; ++i)
        FSamples.push_back(converter.Convert(start + static_cast<double>(i) / SamplesPerSecond));
    FSampling = false;
    ++FBurst;
    FModule.Answer(aborted ? "STOPPED>" : ">");
}

// A record is the low address byte and the sample, six digits in all. The address starts at 00,
// rises by 2 and repeats after 128 records. At the end FNext stays put, so further requests also
// get END.
void KitFirmware::upload() {
    if (FNext >= FSamples.size()) {
        FModule.Answer("END.>");
        return;
    }
    uint32_t address = BufferAddress + FNext * RecordBytes;
    FModule.Answer(hex(address & 0xFF, 2) + hex(FSamples[FNext], 4) + ">");
    ++FNext;
}

// Answers with the address of the record that the next upload sends, which lets a caller fetch a
// damaged record again. At the first record it stays there and answers 00.
void KitFirmware::stepBack() {
    if (FNext > 0)
        --FNext;
    FModule.Answer(hex((BufferAddress + FNext * RecordBytes) & 0xFF, 2) + ">");
}

// With control byte 8F and 1024 samples this gives "CTRL=8F CH0 UNIPOLAR SINGLE-ENDED NORMAL
// N=0400".
std::string KitFirmware::settings() const {
    const Converter& converter = FModule.converter();
    uint8_t control = converter.ControlByte();
    static const char* const power[] = {"FULL POWER-DOWN", "FAST POWER-DOWN", "RESERVED", "NORMAL"};
    return "CTRL=" + hex(control, 2) + " CH" + std::to_string(Converter::ChannelOf(control)) +
           ((control & 0x08) ? " UNIPOLAR" : " BIPOLAR") +
           ((control & 0x04) ? " SINGLE-ENDED " : " DIFFERENTIAL ") + power[control & 3] +
           " N=" + hex(FSampleCount, 4);
}

} // namespace sim
