#include "BenchOptions.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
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

bool toDouble(const std::string& text, double& value) {
    const char* end = text.data() + text.size();
    auto result = std::from_chars(text.data(), end, value);
    return !text.empty() && result.ec == std::errc() && result.ptr == end && std::isfinite(value);
}

bool toCount(const std::string& text, uint64_t& value) {
    const char* end = text.data() + text.size();
    auto result = std::from_chars(text.data(), end, value);
    return !text.empty() && result.ec == std::errc() && result.ptr == end;
}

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

// "dc:V", "sine:AMP:HZ[:OFFSET]", "ramp:LOW:HIGH:HZ"
bool parseSignal(const std::string& text, Signal& signal) {
    std::vector<std::string> parts = split(lower(text), ':');
    std::vector<double> numbers;
    for (size_t i = 1; i < parts.size(); ++i) {
        double value = 0;
        if (!toDouble(parts[i], value))
            return false;
        numbers.push_back(value);
    }
    if (parts.empty())
        return false;
    if (parts[0] == "dc" && numbers.size() == 1) {
        signal = Signal::Dc(numbers[0]);
        return true;
    }
    if (parts[0] == "sine" && (numbers.size() == 2 || numbers.size() == 3) && numbers[1] >= 0) {
        signal = Signal::Sine(numbers[0], numbers[1], numbers.size() == 3 ? numbers[2] : 2.048);
        return true;
    }
    if (parts[0] == "ramp" && numbers.size() == 3 && numbers[2] > 0) {
        signal = Signal::Ramp(numbers[0], numbers[1], numbers[2]);
        return true;
    }
    return false;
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
        sum += lsb;
    }
    // The other inner codes give up (or take) the difference between them.
    if (pattern.empty() || sum >= double(4094 - pattern.size()))
        return false;
    dnl = pattern;
    return true;
}

bool parseOption(const std::string& item, BenchOptions& options) {
    size_t equals = item.find('=');
    std::string key = lower(item.substr(0, equals));
    std::string value = equals == std::string::npos ? "" : item.substr(equals + 1);
    bool hasValue = equals != std::string::npos;
    Faults& faults = options.faults;

    if (!hasValue) {
        if (key == "noloop")
            faults.noLoopback = true;
        else if (key == "nobeacon")
            faults.noBeacon = true;
        else if (key == "nobanner")
            faults.noBanner = true;
        else
            return false;
        return true;
    }
    if (key.size() == 3 && key.starts_with("ch") && key[2] >= '0' && key[2] <= '7')
        return parseSignal(value, options.inputs[key[2] - '0']);
    if (key == "noise")
        return toDouble(value, options.noiseLsb) && options.noiseLsb >= 0;
    if (key == "hd2")
        return parseDistortion(value, options.linearity.hd2Dbc);
    if (key == "hd3")
        return parseDistortion(value, options.linearity.hd3Dbc);
    if (key == "dnl")
        return parseDnl(value, options.linearity.dnl);
    uint64_t count = 0;
    if (!toCount(value, count))
        return false;
    if (key == "seed") {
        options.seed = count;
        return true;
    }
    if (count > 0xFFFFFFFFu)
        return false;
    uint32_t n = static_cast<uint32_t>(count);
    if (key == "dropecho")
        faults.dropEchoEvery = n;
    else if (key == "wrongecho")
        faults.wrongEchoEvery = n;
    else if (key == "garble")
        faults.garbleEvery = n;
    else if (key == "late")
        faults.lateMillis = n;
    else if (key == "unplug")
        faults.unplugAfter = n;
    else
        return false;
    return true;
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

bool ParseBenchOptions(const std::string& text, BenchOptions& options, std::string& error) {
    if (text.empty())
        return true;
    for (const std::string& item : split(text, ',')) {
        ModuleKind kind;
        if (parseKind(lower(item), kind)) {
            options.kind = kind;
        } else if (int port = ComPortNumber(item)) {
            options.modulePort = port;
        } else if (!parseOption(item, options)) {
            error = "--simulate: cannot use \"" + item + "\" (see --help)";
            return false;
        }
    }
    return true;
}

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
          nobeacon      no 0xAA beacon after a reset
          nobanner      no banner after the space
          dropecho=N    every Nth echo is lost
          wrongecho=N   every Nth echo is a wrong byte
          garble=N      every Nth byte on the line is corrupted (each way)
          late=MS       replies start MS milliseconds late
          unplug=N      the cable is pulled after N bytes were written
        Example: --simulate=cedarwide,COM3,ch3=sine:1.0:50:2.0,noise=2
                 --simulate=ch2=sine:2.0:50,hd2=-70,dnl=1000:0.5/2047:-1
)";
}

} // namespace sim
