/*
 * Plays the resident monitor as a state machine: FInput decides whether a byte is plain input, the
 * letter after ESC, a rate code or part of a load. Loaded records go straight into FMemory, which
 * lasts until a reset, while FLoad describes only the load begun by the latest ESC L. The jump
 * command weighs both: FLoad tells whether the load is complete, and the image in FMemory must
 * pass its own check before the firmware starts.
 */
#include "Monitor.h"

#include <algorithm>

#include "KitImage.h"
#include "Module.h"

namespace sim {

namespace {

constexpr uint8_t Esc = 0x1B;
constexpr uint8_t Cr = 0x0D;
constexpr uint8_t Lf = 0x0A;

// The two records that the program sends to a Cedar to reach 115200 baud.
const platform::SRecord& baudProgram() {
    static const platform::SRecord record =
        *platform::ParseSRecord("S2160100007577177AFA0437350004377AFC087A000204C8");
    return record;
}

bool isCedar(ModuleKind kind) {
    return kind == ModuleKind::Cedar || kind == ModuleKind::CedarWide;
}

} // namespace

std::string Monitor::BannerOf(ModuleKind kind) {
    switch (kind) {
    case ModuleKind::Birch:
        return "ORVEX BIRCH MONITOR V1.31 ";
    case ModuleKind::Alder:
        return "ORVEX ALDER MONITOR V2.14 ";
    case ModuleKind::Cedar:
        return "ORVEX CEDAR MONITOR V3.05 ";
    case ModuleKind::CedarWide:
        return "ORVEX CEDAR MONITOR V3.05 16 BIT BUS ";
    }
    return "";
}

// The same code can mean different rates: "2" is 2400 baud on an Alder and 19200 on a Cedar. A
// code the kind does not know gives no value.
std::optional<uint32_t> Monitor::RateOfCode(ModuleKind kind, uint8_t code) {
    switch (kind) {
    case ModuleKind::Alder:
        switch (code) {
        case '1':
            return 1200;
        case '2':
            return 2400;
        case '4':
            return 4800;
        case '9':
            return 9600;
        }
        break;
    case ModuleKind::Birch:
        // Timer reload values of the Birch's serial clock.
        switch (code) {
        // Each rate is 28800 divided by the code's distance from 256: 0xE8 lies 24 below and gives
        // 1200, 0xFD lies 3 below and gives 9600.
        case 0xE8:
            return 1200;
        case 0xF4:
            return 2400;
        case 0xFA:
            return 4800;
        case 0xFD:
            return 9600;
        }
        break;
    case ModuleKind::Cedar:
    case ModuleKind::CedarWide:
        switch (code) {
        case '1':
            return 1200;
        case '4':
            return 4800;
        case '9':
            return 9600;
        case '2':
            return 19200;
        }
        break;
    }
    return std::nullopt;
}

void Monitor::Reset() {
    // RAM does not survive: every start loads the firmware afresh.
    FInput = Input::Command;
    FAwaitingSpace = true;
    FLine.clear();
    FMemory.clear();
    FLoad = {};
    FRecordsLoaded = 0;
    FRecordsRejected = 0;
    FLastMessage.clear();
}

// An address that was never loaded gives no value, which keeps it distinct from a loaded zero and
// lets the image check notice gaps.
std::optional<uint8_t> Monitor::Peek(uint32_t address) const {
    auto found = FMemory.find(address);
    if (found == FMemory.end())
        return std::nullopt;
    return found->second;
}

void Monitor::echo(uint8_t byte, bool escCommand) {
    // The Birch takes its ESC commands in one piece without echo.
    if (!(escCommand && FModule.IsBirch()))
        FModule.Echo(byte);
}

void Monitor::say(const std::string& text) {
    FLastMessage = text;
    FModule.Reply("\r\n" + text + "\r\n");
}

void Monitor::Receive(uint8_t byte) {
    switch (FInput) {
    case Input::Loading:
        loadByte(byte);
        return;
    case Input::Escape:
        echo(byte, true);
        // Set before the call because command may itself choose the next state, such as Loading;
        // the other order would overwrite that choice.
        FInput = Input::Command;
        command(byte);
        return;
    case Input::RateCode:
        echo(byte, true);
        FInput = Input::Command;
        rateCode(byte);
        return;
    case Input::Command:
        break;
    }
    // Only the first space after a reset asks for the banner, and it is used up even when the
    // banner is suppressed. Later spaces are echoed like other input.
    if (byte == ' ' && FAwaitingSpace) {
        // The banner request after a reset is answered, not echoed.
        FAwaitingSpace = false;
        if (!FModule.faults().noBanner)
            FModule.Reply("\r\n" + BannerOf(FModule.Kind()));
        return;
    }
    if (byte == Esc) {
        echo(byte, true);
        FInput = Input::Escape;
        return;
    }
    FModule.Echo(byte);
}

void Monitor::command(uint8_t letter) {
    switch (letter) {
    // Forgets the previous load's records, count and entry, but not the bytes already in memory or
    // the running totals.
    case 'L':
        FInput = Input::Loading;
        FLine.clear();
        FLoad = {};
        break;
    case 'J':
        jump();
        break;
    case 'R':
        FModule.WhenSent([this] { FModule.PressResetButton(); });
        break;
    // The rate command is B on the Alder and Cedar kinds and Q on the Birch; the other letter does
    // nothing.
    case 'B':
        if (!FModule.IsBirch())
            FInput = Input::RateCode;
        break;
    case 'Q':
        if (FModule.IsBirch())
            FInput = Input::RateCode;
        break;
    default:
        break; // unknown commands are ignored
    }
}

void Monitor::rateCode(uint8_t code) {
    std::optional<uint32_t> rate = RateOfCode(FModule.Kind(), code);
    if (!rate) {
        say("BAD RATE");
        return;
    }
    // The change goes through the module's timers, so a reset before it is due cancels it and the
    // line stays at the reset rate.
    FModule.After(RateChangeMicros, [this, baud = *rate] { FModule.SetBaud(baud); });
}

void Monitor::loadByte(uint8_t byte) {
    if (byte == Esc) {
        // A command ends the load, finished or not.
        echo(byte, true);
        // FLoad is kept, so a jump after an interrupted load is judged by what had arrived.
        FInput = Input::Escape;
        return;
    }
    FModule.Echo(byte);
    // Line feeds are echoed but not stored, so lines may end in CR or in CR LF.
    if (byte == Lf)
        return;
    if (byte != Cr) {
        // Characters beyond MaxLine are echoed but not kept.
        if (FLine.size() < MaxLine)
            FLine += static_cast<char>(byte);
        return;
    }
    // Empties FLine for the next record. Blank lines are skipped and do not count as bad.
    std::string line;
    line.swap(FLine);
    if (!line.empty())
        record(line);
}

void Monitor::record(const std::string& line) {
    std::optional<platform::SRecord> parsed = platform::ParseSRecord(line);
    if (!parsed || !parsed->checksumOk) {
        ++FRecordsRejected;
        ++FLoad.bad;
        return;
    }
    const platform::SRecord& r = *parsed;
    if (r.IsData()) {
        // The bytes take effect at once, before the load is known to be complete; the later jump
        // decides whether they may run.
        for (size_t i = 0; i < r.data.size(); ++i)
            FMemory[r.address + static_cast<uint32_t>(i)] = r.data[i];
        // A loader that missed the echo sends the record again: the same data.
        auto same = std::find_if(FLoad.data.begin(), FLoad.data.end(), [&](const auto& held) {
            return held.type == r.type && held.address == r.address;
        });
        // Type and address identify a repeat, which replaces the held record. FLoad.data therefore
        // counts distinct records, which is what jump compares with the sender's count.
        if (same != FLoad.data.end()) {
            *same = r;
            return;
        }
        FLoad.data.push_back(r);
        ++FRecordsLoaded;
    } else if (r.type == '5' || r.type == '6') {
        FLoad.count = r.address;
    } else if (r.IsEnd()) {
        // The end record supplies the entry address and leaves loading mode without an ESC.
        FLoad.entry = r.address;
        FInput = Input::Command;
    }
}

// The match is exact: one data record, no count record, no rejected line and an end record with
// entry 0. A load without an end record has no entry and does not match.
bool Monitor::isBaudProgram() const {
    const platform::SRecord& program = baudProgram();
    return FLoad.bad == 0 && !FLoad.count && FLoad.entry == 0u && FLoad.data.size() == 1 &&
           FLoad.data[0].type == program.type && FLoad.data[0].address == program.address &&
           FLoad.data[0].data == program.data;
}

void Monitor::jump() {
    // Tested first because this small program is no kit image and would be refused below.
    if (isCedar(FModule.Kind()) && isBaudProgram()) {
        FModule.After(RateChangeMicros, [this] { FModule.SetBaud(115200); });
        return;
    }
    // Bad records that came again intact leave nothing missing; without a
    // count there is no telling, and a bad record refuses the jump.
    const uint32_t held = static_cast<uint32_t>(FLoad.data.size());
    // With a count of 100 and 100 distinct records held, three earlier bad lines do no harm.
    // Without a count, a single bad line is enough to refuse.
    const bool missing = FLoad.count ? *FLoad.count != held : FLoad.bad != 0;
    if (missing && FLoad.bad != 0) {
        // Reports no more than the bad lines seen: count 100, 98 held and 5 bad gives 2, while 1
        // bad gives 1.
        uint32_t lost = FLoad.count && *FLoad.count > held ? *FLoad.count - held : FLoad.bad;
        say("JUMP REFUSED: " + std::to_string(std::min(lost, FLoad.bad)) + " BAD RECORD(S)");
        return;
    }
    // Only a count that differs from the records held gets here, with no bad line to blame.
    if (missing) {
        say("JUMP REFUSED: RECORDS MISSING");
        return;
    }
    // Entry is optional, so address 0 is a valid entry and differs from having seen no end record.
    if (!FLoad.entry) {
        say("JUMP REFUSED: NO COMPLETE LOAD");
        return;
    }
    kitimage::Check check =
        kitimage::Verify([this](uint32_t address) { return Peek(address); }, *FLoad.entry);
    if (!check.ok) {
        say("JUMP REFUSED: " + check.problem);
        return;
    }
    // The firmware takes over once the echo of the command has left. The version is copied because
    // check is gone by then.
    FModule.WhenSent([this, version = check.version] { FModule.StartKitFirmware(version); });
}

} // namespace sim
