// What a simulated bench is made of: the module kind, the port that carries
// it, the converter's input signals and the faults to play. Parsed from the
// text after --simulate= or filled in directly by tests.
#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace sim {

// Numbered as the program's ModuleKind.
enum class ModuleKind : uint8_t { Birch = 1, Alder = 2, Cedar = 3, CedarWide = 4 };

std::string KindName(ModuleKind kind); // "Alder", "Cedar-Wide", ...

// One converter input, in volts against the converter's ground.
struct Signal {
    enum class Shape { Dc, Sine, Ramp };
    Shape shape = Shape::Dc;
    double level = 0.0;     // DC level; offset of a sine; low end of a ramp
    double amplitude = 0.0; // sine peak; for a ramp, the high end
    double frequency = 0.0; // Hz (sine, ramp)

    static Signal Dc(double volts) { return {Shape::Dc, volts, 0.0, 0.0}; }
    static Signal Sine(double amplitude, double hz, double offset) {
        return {Shape::Sine, offset, amplitude, hz};
    }
    static Signal Ramp(double low, double high, double hz) { return {Shape::Ramp, low, high, hz}; }
    double VoltsAt(double seconds) const;
};

// Faults of a misbehaving module or cable; 0 means "off" for the counters.
struct Faults {
    bool noLoopback = false;     // CTS does not follow RTS
    bool noModemLines = false;   // the port has no modem lines at all (a network bridge)
    bool noBeacon = false;       // no 0xAA after a reset
    bool noBanner = false;       // the space gets no banner
    uint32_t dropEchoEvery = 0;  // every Nth echo is not sent
    uint32_t wrongEchoEvery = 0; // every Nth echo is another byte
    uint32_t garbleEvery = 0;    // every Nth byte on the line, each way, arrives corrupted
    uint32_t lateMillis = 0;     // replies (not echoes) start this much later
    uint32_t unplugAfter = 0;    // the cable is pulled after the PC has written N bytes
    uint32_t latencyMillis = 0;  // the PC's USB adapter hands received bytes on in bursts
    uint32_t stallMillis = 0;    // a stalled firmware reply pauses this long after its first half
    uint32_t stallEvery = 0;     // every Nth firmware reply to a query stalls
};

// How the converter departs from an ideal one: harmonic distortion of a
// full-scale sine, and codes wider or narrower than one LSB.
struct Linearity {
    std::optional<double> hd2Dbc; // second harmonic, dBc (e.g. -70)
    std::optional<double> hd3Dbc; // third harmonic, dBc
    std::map<int, double> dnl;    // code (0 ... 4095 from the bottom of the range) -> LSB
};

struct BenchOptions {
    ModuleKind kind = ModuleKind::Alder;
    int modulePort = 2; // COMn that carries the module
    std::array<Signal, 8> inputs = DefaultInputs();
    double noiseLsb = 0.5; // Gaussian noise, standard deviation in codes
    uint64_t seed = 7316;
    Linearity linearity;
    Faults faults;

    static std::array<Signal, 8> DefaultInputs();
};

// Parses "KIND[,PORT][,option...]" (the text after "--simulate="); an empty
// text gives the defaults. False with a message naming the bad item otherwise.
bool ParseBenchOptions(const std::string& text, BenchOptions& options, std::string& error);

// "\\.\COM3", "COM3" (any case) -> 3; 0 when the name is not a COM port.
int ComPortNumber(const std::string& name);

std::string SimulateOptionsHelp();

} // namespace sim
