// The firmware load against the line's timing: an adapter that holds every
// byte back for its latency timer, replies that come late, a machine that is
// paused in the middle, and a stop asked for while the load runs.
#include "BenchLinkFixture.h"

#include <cstring>
#include <functional>

namespace {

// The bench's port, but the machine pauses once, in the first wait for input
// after the write that `pauseAfter` picks (the program waits for its echo):
// the module goes on meanwhile, as it does on a real line.
class PausingPort : public platform::ComPort {
public:
    PausingPort(std::unique_ptr<platform::ComPort> port,
                std::function<bool(const uint8_t*, uint32_t)>& pauseAfter, uint32_t pauseMs)
        : FPort(std::move(port)), FPauseAfter(pauseAfter), FPauseMs(pauseMs) {}
    bool SetTimeouts(const platform::CommTimeouts& t) override { return FPort->SetTimeouts(t); }
    bool SetupQueues(uint32_t in, uint32_t out) override { return FPort->SetupQueues(in, out); }
    bool Purge(uint32_t flags) override { return FPort->Purge(flags); }
    bool GetState(platform::Dcb& dcb) override { return FPort->GetState(dcb); }
    bool SetState(const platform::Dcb& dcb) override { return FPort->SetState(dcb); }
    bool Escape(platform::EscapeFunction f) override { return FPort->Escape(f); }
    bool GetModemStatus(uint32_t& status) override { return FPort->GetModemStatus(status); }
    bool Read(uint8_t* buffer, uint32_t size, uint32_t& count) override {
        return FPort->Read(buffer, size, count);
    }
    bool WaitForInput(uint32_t timeoutMs) override {
        if (!FArmed)
            return FPort->WaitForInput(timeoutMs);
        FArmed = false;
        platform::Clock().PassUntilMicros(platform::Clock().NowMicros() +
                                          uint64_t{FPauseMs} * 1000);
        return true; // woken by SIGCONT, with the wait's time long gone
    }
    bool Write(const uint8_t* data, uint32_t size, uint32_t& count) override {
        const bool ok = FPort->Write(data, size, count);
        if (FPauseAfter && FPauseAfter(data, size)) {
            FPauseAfter = nullptr; // once
            FArmed = true;
        }
        return ok;
    }
    bool Close() override { return FPort->Close(); }
    intptr_t NativeHandle() const override { return FPort->NativeHandle(); }

private:
    std::unique_ptr<platform::ComPort> FPort;
    std::function<bool(const uint8_t*, uint32_t)>& FPauseAfter;
    uint32_t FPauseMs;
    bool FArmed = false;
};

class PausingBench : public platform::PortProvider {
public:
    explicit PausingBench(std::shared_ptr<sim::SimulatedBench> bench) : FBench(std::move(bench)) {}
    std::unique_ptr<platform::ComPort> Open(const std::string& name,
                                            platform::OsError& error) override {
        auto port = FBench->Open(name, error);
        return port ? std::make_unique<PausingPort>(std::move(port), PauseAfter, 5000) : nullptr;
    }
    std::vector<std::string> ExtraPortNames() override { return {}; }
    std::function<bool(const uint8_t*, uint32_t)> PauseAfter;

private:
    std::shared_ptr<sim::SimulatedBench> FBench;
};

class LinkLoadTiming : public BenchLinkFixture {
protected:
    // An Alder at 9600 with the faults given as --simulate= would.
    // withPauses: the port is reached through `pausing`, which may pause the machine.
    void Start(const std::string& faults, bool fast, bool withPauses = false) {
        sim::BenchOptions options;
        std::string error;
        ASSERT_TRUE(
            sim::ParseBenchOptions("alder" + (faults.empty() ? "" : "," + faults), options, error))
            << error;
        StartBench(options);
        if (withPauses) {
            pausing = std::make_shared<PausingBench>(bench);
            link = std::make_unique<TSerialLink>(pausing);
            link->PortNames = link->KnownPortNames();
            link->PortName = link->PortNames.value(0);
            events = {};
            events.Watch(*link);
        }
        link->FastLoad = fast;
        link->SelectFilename(FirmwareFile("KIT7316.ALD"));
        Begin();
    }
    // Steps until the firmware runs or the machine has given up.
    void RunToEnd(int maxSteps = 20000) {
        for (int i = 0; i < maxSteps && link->State != 9; ++i) {
            Step();
            if (link->State == 0 || (link->State == 6 && link->LoaderError))
                return;
        }
    }
    void ExpectRunning() {
        EXPECT_EQ(link->State, 9) << Report();
        EXPECT_EQ(bench->module().Running(), sim::Module::Program::KitFirmware) << Report();
        EXPECT_EQ(strlen(link->AppQuery("R")), 4u) << Report();
    }

    std::shared_ptr<PausingBench> pausing;
};

struct TimingCase {
    const char* faults;
    bool fast;
};

void PrintTo(const TimingCase& c, std::ostream* os) {
    *os << c.faults << (c.fast ? ", fast load" : ", standard load");
}

class LinkLoadUnderTiming : public LinkLoadTiming,
                            public ::testing::WithParamInterface<TimingCase> {};

} // namespace

// Timings inside the documented limits: an adapter's latency timer up to
// 255 ms and replies up to the 2 s reply limit late. The load waits for its
// echoes as long as a reply may take, and the start's answer as long too.
TEST_P(LinkLoadUnderTiming, ReachesTheRunningFirmware) {
    Start(GetParam().faults, GetParam().fast);
    RunToEnd();
    ExpectRunning();
    EXPECT_EQ(bench->module().monitor().RecordsRejected(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Link, LinkLoadUnderTiming,
                         ::testing::Values(TimingCase{"latency=250", true},
                                           TimingCase{"latency=16", false},
                                           TimingCase{"late=1900", true},
                                           TimingCase{"late=1900", false}),
                         [](const ::testing::TestParamInfo<TimingCase>& info) {
                             std::string name = info.param.faults;
                             std::erase(name, '=');
                             return name + (info.param.fast ? "Fast" : "Standard");
                         });

// The line-by-line load waits for every character's echo: behind a 250 ms
// latency timer its 4229 characters would take 18 minutes. It says so from
// its pace after two lines, and points to the fast load, instead of running
// into any time limit.
TEST_F(LinkLoadTiming, StandardLoadBehindASlowAdapterStopsSoonWithAdvice) {
    Start("latency=250", false);
    ASSERT_TRUE(RunUntil(7, 5000)) << Report();
    const uint64_t loadStart = clock.NowMicros();
    RunToEnd();
    EXPECT_EQ(link->State, 0) << Report();
    EXPECT_TRUE(link->LoaderError);
    EXPECT_TRUE(link->StatusText.startsWith("Loader: each character's echo takes ")) << Report();
    EXPECT_TRUE(link->StatusText.endsWith(
        "; load stopped - try Advanced > Fast firmware load, which does not wait for each "
        "character's echo"))
        << Report();
    EXPECT_TRUE(History().contains(link->StatusText)) << Report();
    EXPECT_LT(clock.NowMicros() - loadStart, 60'000'000u) << "the advice within a minute";
    EXPECT_LE(link->LoaderSent, 3);
}

// The machine stops for 5 s (SIGSTOP, a busy hypervisor) right after a
// write; the module's echo waits in the driver meanwhile and is taken when
// the program runs again, not counted as missing.
struct PauseCase {
    const char* name;
    bool fast;
    std::function<bool(TSerialLink&, const uint8_t*, uint32_t)> after;
};

void PrintTo(const PauseCase& c, std::ostream* os) {
    *os << c.name;
}

class LinkLoadPaused : public LinkLoadTiming, public ::testing::WithParamInterface<PauseCase> {};

TEST_P(LinkLoadPaused, PauseOfTheMachineDoesNotFailTheLoad) {
    Start("", GetParam().fast, true);
    TSerialLink& l = *link;
    bool paused = false;
    pausing->PauseAfter = [&](const uint8_t* data, uint32_t size) {
        paused = GetParam().after(l, data, size);
        return paused;
    };
    RunToEnd();
    EXPECT_TRUE(paused) << "the pause came where the case says";
    ExpectRunning();
}

INSTANTIATE_TEST_SUITE_P(
    Link, LinkLoadPaused,
    ::testing::Values(PauseCase{"JumpFast", true,
                                [](TSerialLink& l, const uint8_t* data, uint32_t size) {
                                    return l.State == 8 && size == 1 && data[0] == 0x1B;
                                }},
                      PauseCase{"LoadCommandFast", true,
                                [](TSerialLink& l, const uint8_t* data, uint32_t size) {
                                    return l.State == 6 && l.LoaderTotal > 0 && size == 1 &&
                                           data[0] == 0x1B;
                                }},
                      PauseCase{"MidLineStandard", false,
                                [](TSerialLink& l, const uint8_t*, uint32_t) {
                                    return l.State == 7 && l.LoaderSent == 40;
                                }}),
    [](const ::testing::TestParamInfo<PauseCase>& info) { return std::string(info.param.name); });

// A stop asked for (a signal to a window-less command) while the module is
// changing its rate or taking the firmware: nothing more goes to the module,
// and the step in progress returns at once instead of running its waits out.
struct StopCase {
    const char* name;
    bool fast;
};

void PrintTo(const StopCase& c, std::ostream* os) {
    *os << c.name;
}

class LinkLoadStopped : public LinkLoadTiming, public ::testing::WithParamInterface<StopCase> {};

TEST_P(LinkLoadStopped, StopSendsNothingMoreAndEndsTheStepAtOnce) {
    Start("", GetParam().fast);
    bool stop = false;
    link->StopRequested = [&stop] { return stop; };
    uint64_t stopMicros = 0, writtenAtStop = 0;
    auto stopNow = [&] {
        if (stop)
            return;
        stop = true;
        stopMicros = clock.NowMicros();
        writtenAtStop = bench->BytesWritten();
    };
    const std::string name = GetParam().name;
    if (name.starts_with("BaudChange"))
        QObject::connect(link.get(), &TSerialLink::FirmwareBaudChanging, link.get(),
                         [&](bool busy) {
                             if (busy)
                                 stopNow();
                         });
    else
        QObject::connect(link.get(), &TSerialLink::LoaderLinesChanged, link.get(), [&] {
            if (link->LoaderSent == 10)
                stopNow();
        });
    for (int i = 0; i < 5000 && !stop && link->State != 9; ++i)
        Step();
    ASSERT_TRUE(stop) << Report();
    // The step that saw the stop has returned.
    EXPECT_LT(clock.NowMicros() - stopMicros, 500'000u) << Report();
    EXPECT_EQ(bench->BytesWritten(), writtenAtStop) << Report();
    EXPECT_FALSE(link->StatusText.contains("not echoed correctly")) << Report();
    for (int i = 0; i < 10; ++i)
        Step();
    EXPECT_EQ(bench->BytesWritten(), writtenAtStop) << Report();
}

INSTANTIATE_TEST_SUITE_P(Link, LinkLoadStopped,
                         ::testing::Values(StopCase{"BaudChange", true}, StopCase{"LoadFast", true},
                                           StopCase{"LoadStandard", false}),
                         [](const ::testing::TestParamInfo<StopCase>& info) {
                             return std::string(info.param.name);
                         });
