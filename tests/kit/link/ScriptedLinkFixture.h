// A link on a scripted port and the virtual clock, without any widget.
#pragma once
#include "FakePort.h"
#include "LinkEvents.h"
#include "QtPrinting.h"
#include "SerialLink.h"
#include "TickCounter.h"

#include <gtest/gtest.h>

#include <memory>

class ScriptedLinkFixture : public ::testing::Test {
protected:
    void SetUp() override {
        provider = std::make_shared<FakeProvider>();
        port = new FakePort;
        port->dcb.BaudRate = 9600;
        provider->ports["\\\\.\\COM1"] = port;
        link = std::make_unique<TSerialLink>(provider);
        // As a view sets it up: the known ports, the first one chosen.
        link->PortNames = link->KnownPortNames();
        link->PortName = link->PortNames.value(0);
        events = {};
        events.Watch(*link);
    }
    void TearDown() override {
        link.reset();
        delete port; // still ours when the test never opened it
        port = nullptr;
    }
    // After a successful open the link owns the port; keep a view of it.
    FakePort* OpenPort() {
        FakePort* view = port;
        EXPECT_TRUE(link->DoOpenPort());
        port = nullptr;
        return view;
    }
    // One step of the machine, 200 ms after the last.
    void Step() {
        clock.Advance(200);
        link->Timer1Timer();
    }
    QStringList History() const { return link->History.Lines(); }

    platform::VirtualClock clock{0xFFFFF000}; // wraps a few seconds in
    platform::ScopedTickSource useClock{clock};
    std::shared_ptr<FakeProvider> provider;
    FakePort* port = nullptr;
    std::unique_ptr<TSerialLink> link;
    LinkEvents events;
};
