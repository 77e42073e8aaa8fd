// End to end over the kernel's serial layer: qdc7316-sim serves the simulated
// module on a pseudo-terminal, and the module link reaches it through the real
// device port, on the wall clock. Every wait is bounded.
#include "CountingPorts.h"
#include "Converter.h"
#include "QtPrinting.h"
#include "SerialLink.h"
#include "SimProcess.h"
#include "TerminalPort.h"
#include "TickCounter.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>

#include <ctime>
#include <vector>

namespace {

// Steady levels on three inputs, a 50 Hz sine on input 2, no noise.
const char* const BenchText = "cedarwide,ch0=dc:1.0,ch3=dc:2.5,ch5=dc:0.5,ch2=sine:1.0:50,noise=0";

class PtyLink : public ::testing::Test {
protected:
    void SetUp() override {
        link = std::make_unique<TSerialLink>(ports);
        // The fast modes, as a user at 115200 would choose them.
        link->FastLoad = true;
        link->PromptEndedReplies = true;
        link->FastestBaud = true;
        link->Allow115200 = true;
        const auto file = std::filesystem::path(folder.path().toStdString()) / "KIT7316.CDW";
        std::filesystem::copy_file(std::filesystem::path(FIRMWARE_DIR) / "KIT7316.ALD", file);
        link->SelectFilename(QString::fromStdString(file.string()));
        // The link's own step timer, every 200 ms while the event loop runs.
        link->Timer1->start();
    }
    void TearDown() override { link.reset(); }
    // Runs the event loop (the link's step timer among it) until done() holds
    // or the time is up.
    bool RunUntil(const std::function<bool()>& done, int millis) {
        QElapsedTimer elapsed;
        elapsed.start();
        while (!done() && elapsed.elapsed() < millis) {
            QEventLoop loop;
            QTimer::singleShot(20, &loop, &QEventLoop::quit);
            loop.exec();
        }
        return done();
    }
    // A search on the terminal alone, as a name typed into the port box starts it.
    void Begin(const QString& path) {
        if (!link->PortNames.contains(path))
            link->PortNames << path;
        link->PortIndex = int(link->PortNames.indexOf(path));
        link->PortName = path;
        link->Begin(false);
    }
    // Up to the running firmware.
    bool Connect(const QString& path) {
        Begin(path);
        return RunUntil([this] { return link->State == 9; }, 60000);
    }
    QStringList History() const { return link->History.Lines(); }
    std::string Report() const {
        return "state " + std::to_string(link->State) + ", status " +
               link->StatusText.toStdString() + "\n" + History().join("\n").toStdString();
    }
    // The code that the simulated converter gives for a steady input.
    static int ExpectedCode(int channel, double volts) {
        std::array<sim::Signal, 8> inputs{};
        inputs[channel] = sim::Signal::Dc(volts);
        sim::Converter converter(inputs, 0, 1);
        return converter.ConvertWith(sim::Converter::WithChannel(0x8F, channel), 0) >> 4;
    }
    int ReadChannel(int channel) {
        char query[8];
        std::snprintf(query, sizeof query, "XX%02X", sim::Converter::WithChannel(0x8F, channel));
        link->AppQuery(query);
        const QString reply = link->AppQuery("R");
        bool ok = false;
        const int raw = reply.toInt(&ok, 16);
        return ok && reply.size() == 4 ? raw >> 4 : -1;
    }
    struct Sample {
        int address, code;
    };
    // "Z" and "C" for a burst on input 2, then "U" until count samples or a failure.
    std::vector<Sample> Burst(int count, const std::function<void(size_t)>& after = {}) {
        std::vector<Sample> samples;
        char query[8];
        std::snprintf(query, sizeof query, "XX%02X", sim::Converter::WithChannel(0x8F, 2));
        link->AppQuery(query);
        std::snprintf(query, sizeof query, "Z%04X", count);
        link->AppQuery(query);
        // The burst keeps the line quiet for 85 ms: wait for its prompt longer.
        link->AppQueryTimeout = 1000;
        link->AppQuery("C");
        link->AppQueryTimeout = 50;
        while (int(samples.size()) < count && link->AppEnabled) {
            const QString reply = link->AppQuery("U");
            if (reply.size() != 6)
                break;
            samples.push_back(
                {reply.left(2).toInt(nullptr, 16), reply.mid(2).toInt(nullptr, 16) >> 4});
            if (after)
                after(samples.size());
        }
        return samples;
    }
    // Samples of the 50 Hz sine of 1 V about mid-scale, as they came, in order.
    static void ExpectSineInOrder(const std::vector<Sample>& samples) {
        ASSERT_GE(samples.size(), 2u);
        const int step = (samples[1].address - samples[0].address) & 0xFF;
        EXPECT_GT(step, 0);
        // A 1000-code sine at 50 Hz moves at most 53 codes between samples at 6 ksps.
        for (size_t i = 1; i < samples.size(); ++i) {
            EXPECT_EQ((samples[i].address - samples[i - 1].address) & 0xFF, step) << i;
            EXPECT_LE(std::abs(samples[i].code - samples[i - 1].code), 53) << i;
            EXPECT_GE(samples[i].code, 2048 - 1001) << i;
            EXPECT_LE(samples[i].code, 2048 + 1001) << i;
        }
    }

    std::shared_ptr<CountingPorts> ports = std::make_shared<CountingPorts>();
    QTemporaryDir folder;
    std::unique_ptr<TSerialLink> link;
};

TEST_F(PtyLink, ConnectsReadsAndTransfersABurst) {
    SimProcess sim({BenchText});
    ASSERT_FALSE(sim.Path().isEmpty()) << sim.Errors().toStdString();
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(Connect(sim.Path())) << Report();
    const double connectSeconds = clock.elapsed() / 1000.0;
    const WireCount connectWire = ports->Count;

    // A pseudo-terminal has no modem lines; the beacon follows on the same line.
    const QStringList history = History();
    EXPECT_EQ(history
                  .filter(QRegularExpression("^No modem lines on " +
                                             QRegularExpression::escape(sim.Path()) +
                                             ": loopback not checked"))
                  .size(),
              1)
        << Report();
    EXPECT_EQ(link->ModuleKind, KindCedarWide);
    EXPECT_EQ(link->PortSettings.BaudRate, 115200u);

    for (auto [channel, volts] : {std::pair{0, 1.0}, {3, 2.5}, {5, 0.5}})
        EXPECT_EQ(ReadChannel(channel), ExpectedCode(channel, volts)) << "channel " << channel;

    ports->Count = {};
    clock.restart();
    const std::vector<Sample> samples = Burst(512);
    const double burstSeconds = clock.elapsed() / 1000.0;
    ASSERT_EQ(samples.size(), 512u) << Report();
    ExpectSineInOrder(samples);
    const auto [low, high] = std::minmax_element(samples.begin(), samples.end(),
                                                 [](auto& a, auto& b) { return a.code < b.code; });
    EXPECT_NEAR((high->code - low->code) / 2.0, 1000, 3); // four periods and more: both peaks
    EXPECT_EQ(link->AppQuery("U"), QString("END.")) << "no sample after the last";

    // A query's time in either reply mode, with the same reply each time.
    double queryMillis[2] = {};
    for (bool promptEnded : {true, false}) {
        link->PromptEndedReplies = promptEnded;
        QElapsedTimer queries;
        queries.start();
        for (int i = 0; i < 20; ++i)
            EXPECT_EQ(ReadChannel(3), ExpectedCode(3, 2.5));
        queryMillis[promptEnded] = queries.nsecsElapsed() / 1e6 / 40; // "XX" and "R" each time
    }

    // Measured, not asserted: what the wall clock takes against the line's time.
    std::printf("[ measure  ] connect (fast load, 115200): %.2f s wall, %llu+%llu bytes, "
                "%.2f s on the wire\n",
                connectSeconds, (unsigned long long)connectWire.written,
                (unsigned long long)connectWire.read, connectWire.wireSeconds);
    std::printf("[ measure  ] 512 samples at 115200, prompt-ended replies: %.3f s wall, "
                "%llu+%llu bytes, %.3f s on the wire (%.2f ms a sample)\n",
                burstSeconds, (unsigned long long)ports->Count.written,
                (unsigned long long)ports->Count.read, ports->Count.wireSeconds,
                burstSeconds * 1000 / 512);
    std::printf("[ measure  ] one query at 115200: %.2f ms prompt-ended, %.2f ms quiet-time "
                "ended\n",
                queryMillis[1], queryMillis[0]);
}

// 8 data bits, no parity, one stop bit at the rate given.
static bool SetBaud(platform::ComPort& port, uint32_t baud) {
    platform::Dcb dcb;
    dcb.BaudRate = baud;
    dcb.ByteSize = 8;
    return port.SetState(dcb);
}

// The simulator paces the module's bytes at the line's rate: a banner cannot
// arrive sooner than ten bit times a byte, and bytes sent at another rate than
// the terminal's arrive garbled, as on a real line.
TEST(PtyLine, PacesBytesAtTheRateSetOnTheTerminal) {
    SimProcess sim({"cedarwide"});
    ASSERT_FALSE(sim.Path().isEmpty()) << sim.Errors().toStdString();
    platform::OsError error;
    auto port = platform::TerminalPort::Open(sim.Path().toStdString(), error);
    ASSERT_TRUE(port) << error.text;
    // What arrives until the line is quiet for the given time (at most 5 s).
    auto collect = [&port](uint32_t quietMillis, std::vector<uint64_t>* times = nullptr) {
        std::string text;
        const uint32_t start = GetTickCount();
        uint32_t quietSince = start;
        while (GetTickCount() - quietSince < quietMillis && GetTickCount() - start < 5000) {
            uint8_t byte = 0;
            uint32_t count = 0;
            if (!port->Read(&byte, 1, count) || count == 0) {
                port->WaitForInput(quietMillis -
                                   std::min(quietMillis, GetTickCount() - quietSince));
                continue;
            }
            text += char(byte);
            if (times)
                times->push_back(platform::Clock().NowMicros());
            quietSince = GetTickCount();
        }
        return text;
    };
    ASSERT_TRUE(SetBaud(*port, 1200));
    ASSERT_EQ(collect(500), "\xAA");
    uint32_t written = 0;
    ASSERT_TRUE(port->Write(reinterpret_cast<const uint8_t*>(" "), 1, written));
    std::vector<uint64_t> times;
    const std::string banner = collect(300, &times);
    ASSERT_NE(banner.find("ORVEX CEDAR MONITOR"), std::string::npos) << banner;
    // 8333 us a byte at 1200 baud: a reader may see bytes late, never early.
    EXPECT_GE(double(times.back() - times.front()), (times.size() - 1) * 8333.0 * 0.95)
        << times.size() << " bytes";

    // The module's beacon at 1200 baud, read at 9600: something, but not 0xAA.
    ASSERT_TRUE(SetBaud(*port, 9600));
    sim.Command("reset");
    const std::string garbled = collect(300);
    EXPECT_FALSE(garbled.empty());
    EXPECT_EQ(garbled.find('\xAA'), std::string::npos);
}

// A wait for the line sleeps in the kernel until a byte comes or its time is up.
TEST(PtyLine, WaitForInputSleepsUntilAByteComes) {
    SimProcess sim({"cedarwide"});
    ASSERT_FALSE(sim.Path().isEmpty()) << sim.Errors().toStdString();
    platform::OsError error;
    auto port = platform::TerminalPort::Open(sim.Path().toStdString(), error);
    ASSERT_TRUE(port) << error.text;
    ASSERT_TRUE(SetBaud(*port, 1200));
    auto cpuSeconds = [] {
        timespec t{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
        return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
    };
    // The beacon comes on its own after the open.
    ASSERT_TRUE(port->WaitForInput(5000));
    uint8_t byte = 0;
    uint32_t count = 0;
    ASSERT_TRUE(port->Read(&byte, 1, count));
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(byte, 0xAA);
    // Nothing more comes: the wait lasts its time and costs no processor.
    const double cpu = cpuSeconds();
    QElapsedTimer wall;
    wall.start();
    EXPECT_FALSE(port->WaitForInput(400));
    EXPECT_GE(wall.elapsed(), 390);
    EXPECT_LT(cpuSeconds() - cpu, 0.05);
    // The banner answers a space: the wait ends with its first byte.
    uint32_t written = 0;
    ASSERT_TRUE(port->Write(reinterpret_cast<const uint8_t*>(" "), 1, written));
    wall.restart();
    EXPECT_TRUE(port->WaitForInput(5000));
    EXPECT_LT(wall.elapsed(), 4000);
    ASSERT_TRUE(port->Read(&byte, 1, count));
    EXPECT_EQ(count, 1u);
}

// A port that another program holds is said to be in use, not tried as a
// port without a module; once it is free, a new search connects.
TEST_F(PtyLink, PortInUseIsSaidAndConnectsOnceItIsFree) {
    SimProcess sim({BenchText});
    ASSERT_FALSE(sim.Path().isEmpty()) << sim.Errors().toStdString();
    platform::OsError error;
    auto other = platform::TerminalPort::Open(sim.Path().toStdString(), error);
    ASSERT_TRUE(other) << error.text;
    Begin(sim.Path());
    ASSERT_TRUE(RunUntil([this] { return link->State == 0; }, 30000)) << Report();
    EXPECT_EQ(link->StatusText, "Port " + sim.Path() + " is in use.");
    EXPECT_TRUE(
        History().last().contains("Cannot open " + sim.Path() + ": Device or resource busy"))
        << Report();

    other.reset();
    ASSERT_TRUE(sim.WaitForOutput(" ended (the program closed the terminal)", 10000))
        << Report() << sim.Output().toStdString();
    ASSERT_TRUE(Connect(sim.Path())) << Report() << "\n" << sim.Output().toStdString();
    EXPECT_EQ(ReadChannel(3), ExpectedCode(3, 2.5));
}

TEST_F(PtyLink, SecondSessionOnTheSameSimulator) {
    SimProcess sim({BenchText});
    ASSERT_FALSE(sim.Path().isEmpty()) << sim.Errors().toStdString();
    ASSERT_TRUE(Connect(sim.Path())) << Report();
    EXPECT_EQ(ReadChannel(3), ExpectedCode(3, 2.5));
    link->Stop(); // the reset command, then the port closed
    ASSERT_FALSE(link->PortOpen());
    EXPECT_EQ(link->State, 0);
    // On a busy machine the simulator may see the close late: a reopen before
    // that would be the same session.
    ASSERT_TRUE(sim.WaitForOutput(" ended (the program closed the terminal)", 10000))
        << sim.Output().toStdString();

    // A new session: the module is reset by the open and announces itself again.
    ASSERT_TRUE(Connect(sim.Path())) << Report();
    EXPECT_EQ(ReadChannel(0), ExpectedCode(0, 1.0));
    EXPECT_EQ(ReadChannel(5), ExpectedCode(5, 0.5));
    link->Stop();
    EXPECT_TRUE(sim.WaitForOutput("session 2 ended (the program closed the terminal)", 10000));
    EXPECT_EQ(sim.Terminate(), 0);
    EXPECT_EQ(sim.Output().count(" ended (the program closed the terminal)"), 2)
        << sim.Output().toStdString();
}

TEST_F(PtyLink, UnpluggedMidTransferIsDeviceRemovedAndKeepsWhatArrived) {
    SimProcess sim({BenchText});
    ASSERT_FALSE(sim.Path().isEmpty()) << sim.Errors().toStdString();
    ASSERT_TRUE(Connect(sim.Path())) << Report();
    QStringList lost;
    QObject::connect(link.get(), &TSerialLink::DeviceLost, link.get(),
                     [&lost](const QString& line) { lost << line; });
    const std::vector<Sample> samples = Burst(512, [&sim](size_t count) {
        if (count == 100)
            sim.Command("unplug");
    });
    EXPECT_GE(samples.size(), 100u);
    EXPECT_LT(samples.size(), 512u);
    ExpectSineInOrder(samples);
    // The program notices at its next call to the terminal, at most one echo wait later.
    RunUntil([this] { return !link->PortOpen(); }, 5000);
    EXPECT_FALSE(link->PortOpen());
    EXPECT_TRUE(History().contains("Device removed: " + sim.Path())) << Report();
    EXPECT_EQ(link->StatusText, "Device removed: " + sim.Path());
    EXPECT_EQ(lost, QStringList{"Device removed: " + sim.Path()});
    EXPECT_EQ(link->State, 0);
    EXPECT_TRUE(sim.WaitForExit(5000));
    EXPECT_EQ(sim.ExitCode(), 0);
    EXPECT_FALSE(std::filesystem::exists(sim.Path().toStdString())) << "the terminal is gone";
}

} // namespace
