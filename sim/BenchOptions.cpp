/*
 * Turns the --simulate text into a BenchOptions, and computes the voltage of an input signal at a
 * given time. ParseBenchOptions cuts the text at commas and tries each item as a module kind, then
 * as a port, then as an option, which parseOption sorts by key. An option that is not taken comes
 * back as a Refusal, whose reason, if it has one, becomes the error text. Items apply from left to
 * right and the first one refused ends the parsing, so after a failure options may already be
 * changed.
 */
#include "BenchOptions.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <iomanip>
#include <numbers>
#include <sstream>
#include <vector>

namespace sim {

namespace {

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Keeps empty parts, including the last one, which getline alone would drop: "a," gives "a" and
// "", and "a,,b" gives three parts. An empty text gives no parts at all.
std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream stream(text);
    while (std::getline(stream, part, separator))
        parts.push_back(part);
    if (!text.empty() && text.back() == separator)
        parts.emplace_back();
    return parts;
}

// The whole text must be a number: "1.5x", " 1.5" and "+1.5" fail. from_chars accepts "inf" and
// "nan", which the isfinite test then refuses.
bool toDouble(const std::string& text, double& value) {
    const char* end = text.data() + text.size();
    auto result = std::from_chars(text.data(), end, value);
    return !text.empty() && result.ec == std::errc() && result.ptr == end && std::isfinite(value);
}

// Signs, fractions and numbers beyond 64 bits fail, so "-1" cannot wrap to a huge count.
bool toCount(const std::string& text, uint64_t& value) {
    const char* end = text.data() + text.size();
    auto result = std::from_chars(text.data(), end, value);
    return !text.empty() && result.ec == std::errc() && result.ptr == end;
}

// What a bench can sensibly be asked for: beyond these the model stops meaning
// anything (and the converter arithmetic leaves its range).
constexpr double MaxVolts = 20.0;
constexpr double MaxHz = 100000.0;
constexpr double MaxNoiseLsb = 1000.0;
constexpr uint64_t MaxEvery = 1000000;
constexpr uint64_t MaxLateMillis = 60000;
constexpr uint64_t MaxStallMillis = 60000;
constexpr uint64_t MaxLatencyMillis = 1000;
// The whole-number limits here fit in 32 bits, which the casts to the uint32_t fault fields rely
// on.
constexpr uint64_t MaxUnplugBytes = 1000000000;

std::string number(double value) {
    std::ostringstream text;
    // Six digits, the stream's default, would print 1000000 as 1e+06; fifteen keep it whole and
    // still show 0.1 as 0.1.
    text << std::setprecision(15) << value;
    return text.str();
}

// Empty when value lies within low..high, else what is wrong with it.
std::string outside(const std::string& key, const char* what, double value, double low, double high,
                    const char* unit) {
    if (value >= low && value <= high)
        return {};
    return key + ": " + what + " " + number(value) + unit + " is outside " + number(low) + ".." +
           number(high) + unit;
}

// Expects word in lower case, and leaves kind alone when it returns false.
bool parseKind(const std::string& word, ModuleKind& kind) {
    if (word == "alder")
        kind = ModuleKind::Alder;
    else if (word == "birch")
        kind = ModuleKind::Birch;
    else if (word == "cedar")
        kind = ModuleKind::Cedar;
    else if (word == "cedarwide" || word == "cedar-wide" || word == "cedar16")
        kind = ModuleKind::CedarWide;
    else
        return false;
    return true;
}

// Why an item was not taken: a number out of its limits, or (empty) not understood.
struct Refusal {
    // True by default, so that returning {} means the item was taken.
    bool taken = true;
    std::string reason;
};
Refusal notUnderstood() {
    return {false, {}};
}
// Reports a single problem even if several values are out of limits: the first in the caller's
// order. An empty string stands for a value within its limits.
Refusal firstProblem(std::initializer_list<std::string> problems) {
    for (const std::string& problem : problems)
        if (!problem.empty())
            return {false, problem};
    return {};
}

// "dc:V", "sine:AMP:HZ[:OFFSET]", "ramp:LOW:HIGH:HZ"
Refusal parseSignal(const std::string& key, const std::string& text, Signal& signal) {
    std::vector<std::string> parts = split(lower(text), ':');
    std::vector<double> numbers;
    // The first part names the shape, so the numbers start at index 1: "sine:1:50" leaves 1 and 50
    // in numbers.
    for (size_t i = 1; i < parts.size(); ++i) {
        double value = 0;
        if (!toDouble(parts[i], value))
            return notUnderstood();
        numbers.push_back(value);
    }
    if (parts.empty())
        return notUnderstood();
    auto volts = [&](const char* what, double value) {
        return outside(key, what, value, -MaxVolts, MaxVolts, " V");
    };
    auto hertz = [&](double value) { return outside(key, "frequency", value, 0, MaxHz, " Hz"); };
    // This answer stands for an unknown shape, a wrong count of numbers, a negative sine
    // frequency, or a ramp frequency of 0 or less.
    Refusal refusal = notUnderstood();
    if (parts[0] == "dc" && numbers.size() == 1) {
        signal = Signal::Dc(numbers[0]);
        refusal = firstProblem({volts("level", numbers[0])});
    } else if (parts[0] == "sine" && (numbers.size() == 2 || numbers.size() == 3) &&
               numbers[1] >= 0) {
        // Without an offset the sine swings around 2.048 V, the middle of the 4.096 V reference.
        signal = Signal::Sine(numbers[0], numbers[1], numbers.size() == 3 ? numbers[2] : 2.048);
        // An offset of 30 on ch3 gives "ch3: offset 30 V is outside -20..20 V".
        refusal = firstProblem(
            {volts("amplitude", numbers[0]), hertz(numbers[1]), volts("offset", signal.level)});
    } else if (parts[0] == "ramp" && numbers.size() == 3 && numbers[2] > 0) {
        signal = Signal::Ramp(numbers[0], numbers[1], numbers[2]);
        refusal = firstProblem(
            {volts("low end", numbers[0]), volts("high end", numbers[1]), hertz(numbers[2])});
    }
    return refusal;
}

// "hd2=DBC", "hd3=DBC": a distortion that a converter could have.
bool parseDistortion(const std::string& text, std::optional<double>& dbc) {
    double value = 0;
    if (!toDouble(text, value) || value < -150 || value > -20)
        return false;
    dbc = value;
    return true;
}

// "dnl=CODE:LSB[/CODE:LSB...]": inner codes, each once, each at most one LSB
// wider or narrower (-1 leaves the code missing).
bool parseDnl(const std::string& text, std::map<int, double>& dnl) {
    // Collected apart, so that a refused text leaves dnl as it was.
    std::map<int, double> pattern;
    double sum = 0;
    for (const std::string& entry : split(text, '/')) {
        std::vector<std::string> parts = split(entry, ':');
        uint64_t code = 0;
        double lsb = 0;
        if (parts.size() != 2 || !toCount(parts[0], code) || !toDouble(parts[1], lsb) || code < 1 ||
            code > 4094 || lsb < -1 || lsb > 1 || pattern.count(int(code)))
            return false;
        pattern[int(code)] = lsb;
        // If 2047 codes are each 1 LSB wider, the sum is 2047 and the 2047 others would have to
        // give up a whole LSB each, leaving them no width; the test after the loop refuses from
        // that point on. For "1000:0.5/2047:-1" the sum is -0.5, to be shared by 4092 codes.
        sum += lsb;
    }
    // The other inner codes give up (or take) the difference between them.
    if (pattern.empty() || sum >= double(4094 - pattern.size()))
        return false;
    // Replaces the pattern of an earlier dnl item rather than adding to it.
    dnl = pattern;
    return true;
}

// "stall=MS:N": a pause in the middle of every Nth firmware reply.
Refusal parseStall(const std::string& text, Faults& faults) {
    std::vector<std::string> parts = split(text, ':');
    uint64_t millis = 0;
    uint64_t every = 0;
    if (parts.size() != 2 || !toCount(parts[0], millis) || !toCount(parts[1], every))
        return firstProblem(
            {"stall: " + text + " is not MS:N (a pause of MS ms in every Nth reply)"});
    // Both limits start at 1, so a 0 is refused here, while dropecho or garble take it to turn the
    // fault off.
    Refusal refusal =
        firstProblem({outside("stall", "pause", double(millis), 1, double(MaxStallMillis), " ms"),
                      outside("stall", "count", double(every), 1, double(MaxEvery), "")});
    // Both fields are set together or not at all.
    if (refusal.taken) {
        faults.stallMillis = static_cast<uint32_t>(millis);
        faults.stallEvery = static_cast<uint32_t>(every);
    }
    return refusal;
}

// Handles one item, with its key in upper or lower case. Items without "=" are switches; the rest
// go by key, first those whose value is a signal, a fraction or a list, then the plain whole
// numbers. A switch given a value, such as "noloop=1", matches nothing and is refused.
Refusal parseOption(const std::string& item, BenchOptions& options) {
    size_t equals = item.find('=');
    std::string key = lower(item.substr(0, equals));
    std::string value = equals == std::string::npos ? "" : item.substr(equals + 1);
    bool hasValue = equals != std::string::npos;
    Faults& faults = options.faults;

    if (!hasValue) {
        if (key == "noloop")
            faults.noLoopback = true;
        else if (key == "nolines")
            faults.noModemLines = true;
        else if (key == "nobeacon")
            faults.noBeacon = true;
        else if (key == "nobanner")
            faults.noBanner = true;
        else
            return notUnderstood();
        return {};
    }
    // The digit test keeps the index within 0..7; "ch8" falls through and is refused further down.
    if (key.size() == 3 && key.starts_with("ch") && key[2] >= '0' && key[2] <= '7')
        return parseSignal(key, value, options.inputs[key[2] - '0']);
    if (key == "noise") {
        if (!toDouble(value, options.noiseLsb))
            return notUnderstood();
        return firstProblem({outside(key, "noise", options.noiseLsb, 0, MaxNoiseLsb, " LSB")});
    }
    if (key == "hd2" || key == "hd3") {
        if (!parseDistortion(value,
                             key == "hd2" ? options.linearity.hd2Dbc : options.linearity.hd3Dbc))
            return firstProblem(
                {key + ": distortion " + value + " is not a level of -150..-20 dBc"});
        return {};
    }
    if (key == "dnl") {
        if (!parseDnl(value, options.linearity.dnl))
            return firstProblem(
                {"dnl: " + value +
                 " is not CODE:LSB[/CODE:LSB...] with codes 1..4094 and -1..1 LSB"});
        return {};
    }
    if (key == "stall")
        return parseStall(value, faults);
    // From here on the value must be a whole number, so "late=1.5" is not understood.
    uint64_t count = 0;
    if (!toCount(value, count))
        return notUnderstood();
    // Takes the full 64-bit range, so there is no limit to check.
    if (key == "seed") {
        options.seed = count;
        return {};
    }
    struct CountOption {
        const char* key;
        uint32_t Faults::*field;
        uint64_t min;
        uint64_t max;
        const char* what;
        const char* unit;
    };
    // A new counted fault needs a row here: its key, field, limits, and the words for the message.
    // With this table latency=0 gives "latency: timer 0 ms is outside 1..1000 ms".
    static const CountOption counts[] = {
        {"dropecho", &Faults::dropEchoEvery, 0, MaxEvery, "count", ""},
        {"wrongecho", &Faults::wrongEchoEvery, 0, MaxEvery, "count", ""},
        {"garble", &Faults::garbleEvery, 0, MaxEvery, "count", ""},
        {"late", &Faults::lateMillis, 0, MaxLateMillis, "delay", " ms"},
        {"unplug", &Faults::unplugAfter, 0, MaxUnplugBytes, "byte count", ""},
        {"latency", &Faults::latencyMillis, 1, MaxLatencyMillis, "timer", " ms"},
    };
    for (const CountOption& option : counts) {
        if (key != option.key)
            continue;
        if (count < option.min || count > option.max)
            return firstProblem({outside(key, option.what, double(count), double(option.min),
                                         double(option.max), option.unit)});
        faults.*option.field = static_cast<uint32_t>(count);
        return {};
    }
    return notUnderstood();
}

} // namespace

std::string KindName(ModuleKind kind) {
    switch (kind) {
    case ModuleKind::Birch:
        return "Birch";
    case ModuleKind::Alder:
        return "Alder";
    case ModuleKind::Cedar:
        return "Cedar";
    case ModuleKind::CedarWide:
        return "Cedar-Wide";
    }
    return "?";
}

double Signal::VoltsAt(double seconds) const {
    switch (shape) {
    case Shape::Dc:
        return level;
    case Shape::Sine:
        return level + amplitude * std::sin(2 * std::numbers::pi * frequency * seconds);
    case Shape::Ramp: {
        // For a ramp, amplitude is the voltage at the far end, not the height; the signal
        // approaches it and then starts over at level. With level 0, amplitude 4 and frequency
        // 0.1, at 12.5 s the phase is 1.25, its fraction 0.25 and the result 1 V.
        double phase = frequency * seconds;
        return level + (amplitude - level) * (phase - std::floor(phase));
    }
    }
    return 0.0;
}

std::array<Signal, 8> BenchOptions::DefaultInputs() {
    // Something to look at: slow waves for the live graph, a 50 Hz hum for
    // the sampling tool, and steady levels across the range.
    return {Signal::Sine(1.5, 0.2, 2.048),
            Signal::Dc(1.000),
            Signal::Ramp(0.0, 4.0, 0.1),
            Signal::Dc(2.500),
            Signal::Sine(0.5, 50, 2.0),
            Signal::Dc(0.500),
            Signal::Dc(3.300),
            Signal::Dc(4.000)};
}

// Returns 0 for anything that is not a port name, which ParseBenchOptions uses as false.
// "\\.\COM3", "COM3" and "com3" give 3; "COM", "COM0" and "COM256" give 0.
int ComPortNumber(const std::string& name) {
    std::string text = lower(name);
    if (text.starts_with("\\\\.\\"))
        text = text.substr(4);
    if (!text.starts_with("com") || text.size() < 4)
        return 0;
    uint64_t number = 0;
    if (!toCount(text.substr(3), number) || number < 1 || number > 255)
        return 0;
    return static_cast<int>(number);
}

// Empty text succeeds and changes nothing. A later kind or port overrides an earlier one, and an
// empty item, as in "cedar,,COM3", is refused.
bool ParseBenchOptions(const std::string& text, BenchOptions& options, std::string& error) {
    if (text.empty())
        return true;
    for (const std::string& item : split(text, ',')) {
        ModuleKind kind;
        if (parseKind(lower(item), kind)) {
            options.kind = kind;
        } else if (int port = ComPortNumber(item)) {
            options.modulePort = port;
        } else if (Refusal refusal = parseOption(item, options); !refusal.taken) {
            // For noise=2000 the text is "--simulate: noise: noise 2000 LSB is outside 0..1000
            // LSB".
            error = refusal.reason.empty() ? "--simulate: cannot use \"" + item + "\" (see --help)"
                                           : "--simulate: " + refusal.reason;
            return false;
        }
    }
    return true;
}

// The limits in this text are typed in by hand, so they must be changed together with the Max
// constants, the ranges in the parsers and the counts table.
std::string SimulateOptionsHelp() {
    return R"(  --simulate[=KIND][,PORT][,OPTION...]
        Run on a simulated module instead of real serial ports. \\.\COM1 then
        opens but has no module, the module sits on \\.\COM2, and \\.\COM3 and
        \\.\COM4 do not exist; no real device is touched.
        KIND    alder (default), birch, cedar, cedarwide
        PORT    COMn or \\.\COMn: the port that carries the module
        Input signals, in volts (reference 4.096 V):
          chN=dc:V                  steady level on input N (0..7)
          chN=sine:AMP:HZ[:OFFSET]  sine wave, OFFSET defaults to 2.048
          chN=ramp:LOW:HIGH:HZ      saw-tooth from LOW to HIGH
          noise=LSB                 Gaussian noise of the converter (default 0.5)
          seed=N                    start of the noise sequence
        Volts lie within -20..20, frequencies within 0..100000 Hz, noise
        within 0..1000 LSB.
        Converter non-linearity (an ideal converter without them):
          hd2=DBC                   2nd-harmonic distortion of a full-scale sine,
                                    -150 to -20 dBc; a sine of amplitude A shows
                                    DBC + 20 log10(A / 2.048 V)
          hd3=DBC                   3rd-harmonic distortion likewise; a sine of
                                    amplitude A shows DBC + 40 log10(A / 2.048 V)
          dnl=CODE:LSB[/CODE:LSB...]
                                    code CODE (1 ... 4094, counted from the bottom
                                    of the range) is LSB wider (+) or narrower (-),
                                    -1 ... 1; -1 makes it a missing code. The other
                                    codes share the difference
        Faults:
          noloop        RTS is not looped back to CTS
          nolines       the port has no modem lines at all, like a network
                        bridge: RTS and CTS calls fail
          nobeacon      no 0xAA beacon after a reset
          nobanner      no banner after the space
          dropecho=N    every Nth echo is lost
          wrongecho=N   every Nth echo is a wrong byte
          garble=N      every Nth byte on the line is corrupted (each way)
          late=MS       replies start MS milliseconds late
          stall=MS:N    every Nth reply of the kit firmware to a query stops
                        for MS milliseconds after its first half
          unplug=N      the cable is pulled after N bytes were written
        N of the echo and garble faults up to 1000000, MS up to 60000,
        unplug N up to 1000000000; 0 turns a fault off. stall takes MS
        within 1..60000 and N within 1..1000000.
        The PC's serial adapter:
          latency=MS    a USB adapter's latency timer, 1..1000: bytes from the
                        module become readable in bursts, MS milliseconds after
                        the first of them arrived or as soon as 62 are waiting
        Example: --simulate=cedarwide,COM3,ch3=sine:1.0:50:2.0,noise=2
                 --simulate=ch2=sine:2.0:50,hd2=-70,dnl=1000:0.5/2047:-1
)";
}

} // namespace sim
