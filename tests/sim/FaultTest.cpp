// Each fault option, and what the module (or its cable) then does.
#include "BenchFixture.h"
#include "KitSession.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cerrno>

namespace simtest {
namespace {

// Runs a simulated module with chosen faults and checks the bytes, arrival times or port errors
// that a terminal then sees. Each test builds its own bench, so no fault count carries over from
// another test. Faults are passed at construction or through SetFaults in mid-session, which hands
// over a whole set, so an option left out goes back to its default. Tests of the monitor talk to
// it directly, mostly after the beacon; those that need the firmware go through KitSession first.
// Reads between steps often serve only to empty the line, so that one step's bytes are not taken
// for the next one's.
TEST(Faults, NoLoopbackUntilSwitchedOn) {
    BenchFixture f(BenchFixture::WithFaults({.noLoopback = true}));
    auto t = f.OpenTerminal();
    EXPECT_FALSE(t->Loopback());
    EXPECT_TRUE(t->AwaitBeacon()) << "the module itself is fine";
    // The port stays open across both switches: the terminal must see the change without
    // reopening.
    f.Bench().SetLoopback(true);
    EXPECT_TRUE(t->Loopback());
    f.Bench().SetLoopback(false);
    EXPECT_FALSE(t->Loopback());
}

TEST(Faults, NoBeaconEvenAfterTheResetButton) {
    BenchFixture f(BenchFixture::WithFaults({.noBeacon = true}));
    auto t = f.OpenTerminal();
    EXPECT_FALSE(t->AwaitBeacon(10000));
    // The beacon follows a reset, so a second wait is needed to show that the fault holds back
    // this one too, not just the one at power-up.
    f.Bench().module().PressResetButton();
    EXPECT_FALSE(t->AwaitBeacon(10000));
    EXPECT_NE(t->Banner().find("ORVEX"), std::string::npos) << "a space still gets the banner";
}

TEST(Faults, ResetButtonWithoutFaultSendsTheBeaconAgain) {
    BenchFixture f;
    auto t = f.OpenTerminal();
    ASSERT_TRUE(t->AwaitBeacon());
    // The silence proves that the beacon comes once and is not repeated by itself; only then can
    // the next one be put down to the button.
    EXPECT_EQ(t->ReadFor(5000), "");
    f.Bench().module().PressResetButton();
    EXPECT_TRUE(t->AwaitBeacon(100));
}

TEST(Faults, NoBannerLeavesTheSpaceUnanswered) {
    BenchFixture f(BenchFixture::WithFaults({.noBanner = true}));
    auto t = f.OpenTerminal();
    ASSERT_TRUE(t->AwaitBeacon());
    EXPECT_EQ(t->Banner(), "");
    EXPECT_TRUE(t->SendWaitEcho(">")) << "the monitor still echoes";
}

TEST(Faults, DroppedEchoEveryNthByte) {
    BenchFixture f(BenchFixture::WithFaults({.dropEchoEvery = 5}));
    auto t = f.OpenTerminal();
    ASSERT_TRUE(t->AwaitBeacon());
    t->Banner();
    uint32_t start = GetTickCount();
    // SendWaitEcho gives up at the first echo that fails to come and leaves the rest of the string
    // unsent, which is why just four echoes are on record.
    EXPECT_FALSE(t->SendWaitEcho("ABCDEFGH"));
    EXPECT_GE(GetTickCount() - start, 3000u) << "the fifth echo is waited for in vain";
    EXPECT_EQ(t->Echoes().size(), 4u);
    // Send does not wait for echoes. These three bytes fall between two drops, so they come back
    // whole, and nothing of the abandoned string comes before them.
    t->Send("XYZ");
    EXPECT_EQ(t->ReadFor(100), "XYZ");
}

TEST(Faults, DroppedEchoesSpoilTheLoad) {
    // At least 1400 program bytes take two hex digits each, so the load runs to more than 2800
    // characters and loses several echoes on the way.
    BenchFixture f(BenchFixture::WithFaults({.dropEchoEvery = 700}));
    auto t = f.OpenTerminal();
    KitSession session(*t, sim::ModuleKind::Alder);
    session.Announce();
    EXPECT_GT(session.Load(KitFirmwareFileLines()), 0);
    EXPECT_NE(session.Jump().find("JUMP REFUSED"), std::string::npos)
        << "a line whose echo failed was not sent to its end";
    EXPECT_EQ(f.Bench().module().Running(), sim::Module::Program::Monitor);
}

TEST(Faults, WrongEchoEveryNthByte) {
    BenchFixture f(BenchFixture::WithFaults({.wrongEchoEvery = 3}));
    auto t = f.OpenTerminal();
    ASSERT_TRUE(t->AwaitBeacon());
    // Only echoes count towards the fault, not the beacon before them, so C and F are the third
    // and sixth. With the lowest bit flipped they read B and G, and the whole answer is "ABBDEG".
    t->Send("ABCDEF");
    EXPECT_EQ(t->ReadFor(200), std::string("AB") + char('C' ^ 1) + "DE" + char('F' ^ 1));
}

TEST(Faults, GarbledBytesEachWay) {
    BenchFixture f(BenchFixture::WithFaults({.garbleEvery = 4}));
    auto t = f.OpenTerminal();
    ASSERT_TRUE(t->AwaitBeacon()); // the module's first byte
    t->Send("ABCDEFGH");
    // Each direction has its own count. The flipped bit 0x10 turns C, D, G and H into S, T, W and
    // X, so the string comes back as "ABSTEFWX".
    std::string echoed = t->ReadFor(300);
    ASSERT_EQ(echoed.size(), 8u);
    // The PC's fourth and eighth bytes (D, H) reach the module changed and are
    // echoed so; the module's fourth and eighth bytes (the beacon was its
    // first: the echoes of C and G) change on the way back.
    EXPECT_EQ(echoed, std::string("AB") + char('C' ^ 0x10) + char('D' ^ 0x10) + "EF" +
                          char('G' ^ 0x10) + char('H' ^ 0x10));
}

TEST(Faults, GarbledBytesSpoilTheLoad) {
    BenchFixture f(BenchFixture::WithFaults({.garbleEvery = 1000}));
    auto t = f.OpenTerminal();
    KitSession session(*t, sim::ModuleKind::Alder);
    session.Announce();
    // The result is not checked here, since echoes suffer as well. What matters is that the
    // monitor itself turned down a record that reached it changed.
    session.Load(KitFirmwareFileLines());
    EXPECT_GT(f.Bench().module().monitor().RecordsRejected(), 0u);
    EXPECT_NE(session.Jump().find("JUMP REFUSED"), std::string::npos);
}

TEST(Faults, LateRepliesMissTheQueryTimeout) {
    BenchFixture f(BenchFixture::WithFaults({.lateMillis = 100}));
    auto t = f.OpenTerminal();
    KitSession session(*t, sim::ModuleKind::Alder);
    ASSERT_TRUE(session.Connect(9600));
    t->ClearEchoes();
    EXPECT_EQ(t->Query("R"), "") << "nothing within 50 ms of the echo";
    EXPECT_LT(t->Echoes().back().echoed - t->Echoes().back().written, 5000u)
        << "echoes are not late";
    // Takes in the late reply; left on the line, it would pass for the answer to the next query.
    t->ReadFor(200);
    // The same query with a time-out longer than the 100 ms delay: the four digits arrive, and
    // Query returns them without the prompt.
    std::string reply = t->Query("R", 200);
    EXPECT_EQ(reply.size(), 4u) << Printable(reply);
}

// One step of the script below; whether it stalls is worked out by hand from its place in the
// count of replies.
struct StalledQuery {
    const char* query;
    bool stalls;
};

// Each query written at once: its echo and then its reply stream back to back,
// one frame after the other, except where a reply stalls.
TEST(Faults, StallPausesEveryNthFirmwareReplyInItsMiddle) {
    BenchFixture f(BenchFixture::WithFaults({.stallMillis = 200, .stallEvery = 3}));
    auto t = f.OpenTerminal();
    // The monitor's words and the firmware's greeting are not counted.
    ASSERT_TRUE(KitSession(*t, sim::ModuleKind::Alder).Connect(9600));
    const uint64_t frame = sim::SerialLine::ByteMicros(9600);
    auto play = [&](std::initializer_list<StalledQuery> queries) {
        for (const StalledQuery& q : queries) {
            SCOPED_TRACE(q.query);
            // Makes arrival i belong to byte i of the string read next, which the gap check relies
            // on.
            t->ClearArrivals();
            t->Send(q.query);
            // The time-out has to outlast the 200 ms stall, or the read would end in the middle of
            // the reply.
            const std::string bytes = t->ReadWaiting(1000);
            // The reply starts right after the echo of the query. For "R" the stream is R, four
            // digits and the prompt: the pause falls at 1 + 5 / 2 = 3, after two digits. For
            // "XXAF" a lone prompt follows four echoes, and 4 + 1 / 2 = 4 puts the pause before
            // the prompt.
            const size_t echo = std::string(q.query).size();
            ASSERT_GT(bytes.size(), echo);
            ASSERT_EQ(bytes.back(), '>') << Printable(bytes);
            // Where the reply's first half ends; a bare prompt waits whole.
            const size_t pause = echo + (bytes.size() - echo) / 2;
            for (size_t i = 1; i < bytes.size(); ++i) {
                const uint64_t gap = t->Arrivals()[i].micros - t->Arrivals()[i - 1].micros;
                EXPECT_EQ(gap, q.stalls && i == pause ? frame + 200'000 : frame)
                    << "before byte " << i << " of " << Printable(bytes);
            }
        }
    };
    // Each query yields one reply whatever its length, so the third, sixth and ninth stall: Z0400,
    // XXAF and the last R.
    play({{"R", false},
          {"XA", false},
          {"Z0400", true},
          {"R", false},
          {"U", false},
          {"XXAF", true},
          {"?", false},
          {"-", false},
          {"R", true}});
    // Switched on mid-session, the count starts there.
    f.Bench().SetFaults({.stallMillis = 200, .stallEvery = 2});
    // Nine replies have gone before. Had the count run on, the first R would be the tenth and
    // stall instead of the second.
    play({{"R", false}, {"R", true}});
}

TEST(Faults, UnpluggedAfterNBytes) {
    BenchFixture f(BenchFixture::WithFaults({.unplugAfter = 10}));
    auto t = f.OpenTerminal();
    ASSERT_TRUE(t->AwaitBeacon());
    EXPECT_TRUE(t->Send("12345678"));
    uint32_t written = 0;
    const uint8_t more[] = {'a', 'b', 'c', 'd'};
    // Eight bytes are already through, so two of these four still fit. A write cut short succeeds,
    // and only the written count tells.
    ASSERT_TRUE(t->Port().Write(more, 4, written));
    EXPECT_EQ(written, 2u) << "the cable goes after the tenth byte";
    EXPECT_TRUE(f.Bench().Unplugged());

    // From here on each call on the open port fails, except Close.
    EXPECT_FALSE(t->Port().Write(more, 1, written));
    EXPECT_EQ(t->Port().LastError().code, EIO);
    EXPECT_EQ(t->Port().LastError().text, platform::OsErrorText(EIO));
    uint8_t byte = 0;
    uint32_t read = 0;
    EXPECT_FALSE(t->Port().Read(&byte, 1, read));
    EXPECT_EQ(t->Port().LastError().code, EIO);
    uint32_t status = 0;
    EXPECT_FALSE(t->Port().GetModemStatus(status));
    platform::Dcb dcb;
    EXPECT_FALSE(t->Port().SetState(dcb));
    EXPECT_TRUE(t->Port().Close()) << "a dead port can still be let go";

    auto again = f.OpenTerminal();
    EXPECT_FALSE(again->IsOpen());
    EXPECT_EQ(again->OpenError().code, ENOENT) << "the device is gone";

    f.Bench().Replug();
    auto back = f.OpenTerminal();
    ASSERT_TRUE(back->IsOpen());
    EXPECT_TRUE(back->AwaitBeacon());
    // Five times the old limit goes through, so plugging in again does not arm the fault anew.
    EXPECT_TRUE(back->Send(std::string(50, ' '))) << "the fault has been used up";
}

// A session starts clean, a fault begins at a chosen moment and ends again.
TEST(Faults, SwitchedOnAndOffMidSession) {
    BenchFixture f;
    auto t = f.OpenTerminal();
    KitSession session(*t, sim::ModuleKind::Alder);
    ASSERT_TRUE(session.Connect(9600));
    t->ClearEchoes();
    ASSERT_EQ(t->Query("R").size(), 4u);

    f.Bench().SetFaults({.wrongEchoEvery = 1});
    t->Send("XA");
    // The echo reads "Y@". Only two bytes are compared because the reply to the query follows
    // them.
    EXPECT_EQ(t->ReadFor(100).substr(0, 2), (std::string{char('X' ^ 1), char('A' ^ 1)}));
    f.Bench().SetFaults({.lateMillis = 100});
    // Clears what is left of the XA reply, so that the silence after R is due to the delay alone.
    t->ReadFor(200);
    EXPECT_EQ(t->Query("R"), "") << "the reply comes too late";
    t->ReadFor(200);
    // With each byte changed in both directions, the R already reaches the module as B (0x52 ^
    // 0x10 = 0x42). What comes back is therefore not fixed; the check only rules out a clean
    // four-digit reading.
    f.Bench().SetFaults({.garbleEvery = 1});
    const std::string garbled = t->Query("R");
    EXPECT_FALSE(garbled.size() == 4 && std::all_of(garbled.begin(), garbled.end(), ::isxdigit))
        << Printable(garbled);
    t->ReadFor(200);
    f.Bench().SetFaults({});
    EXPECT_EQ(t->Query("R").size(), 4u) << "all clear again";

    // The cable goes after N more bytes, counted from the switch.
    const uint64_t written = f.Bench().BytesWritten();
    f.Bench().SetFaults({.unplugAfter = 3});
    // Connecting alone wrote far more than three bytes, so a count from the start of the session
    // would have cut the cable at once.
    EXPECT_FALSE(f.Bench().Unplugged());
    // One byte more than the limit: the fourth is neither sent nor counted.
    t->Send("RRRR");
    EXPECT_TRUE(f.Bench().Unplugged());
    EXPECT_EQ(f.Bench().BytesWritten(), written + 3);
}

TEST(Faults, LoopbackAndBeaconSwitchedMidSession) {
    BenchFixture f;
    auto t = f.OpenTerminal();
    ASSERT_TRUE(t->AwaitBeacon());
    f.Bench().SetFaults({.noLoopback = true, .noBeacon = true, .noBanner = true});
    EXPECT_FALSE(t->Loopback());
    f.Bench().module().PressResetButton();
    EXPECT_FALSE(t->AwaitBeacon(1000));
    EXPECT_EQ(t->Banner(), "");
    f.Bench().SetFaults({});
    EXPECT_TRUE(t->Loopback());
    // Clearing the fault sends nothing by itself; it takes another reset to bring the beacon.
    f.Bench().module().PressResetButton();
    EXPECT_TRUE(t->AwaitBeacon());
    EXPECT_NE(t->Banner().find("ORVEX"), std::string::npos);
}

} // namespace
} // namespace simtest
