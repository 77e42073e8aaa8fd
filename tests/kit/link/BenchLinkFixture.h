// A link on the simulated bench and the virtual clock, without any widget,
// with the kit firmware file copied into a temporary folder under the name
// each kind wants.
#pragma once
#include "LinkEvents.h"
#include "QtPrinting.h"
#include "SerialLink.h"
#include "ModuleKinds.h"
#include "SimulatedBench.h"
#include "TextLines.h"
#include "TickCounter.h"

#include <QTemporaryDir>

#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <string>

class BenchLinkFixture : public ::testing::Test, public FirmwareCopies {
protected:
    void StartBench(const sim::BenchOptions& options = {}) {
        EndBench();
        bench = std::make_shared<sim::SimulatedBench>(options);
        link = std::make_unique<TSerialLink>(bench);
        link->PortNames = link->KnownPortNames();
        link->PortName = link->PortNames.value(0);
        events = {};
        events.Watch(*link);
    }
    void EndBench() {
        link.reset();
        bench.reset();
    }
    void TearDown() override { EndBench(); }
    // Starts the search: automatic from the first port, or on the named port alone.
    void Begin(const QString& port = {}) {
        if (port.isEmpty()) {
            link->PortIndex = 0;
            link->PortName = link->PortNames.value(0);
            link->Begin(true);
            return;
        }
        if (!link->PortNames.contains(port))
            link->PortNames << port;
        link->PortIndex = int(link->PortNames.indexOf(port));
        link->PortName = port;
        link->Begin(false);
    }
    // One step of the machine, 200 ms after the last.
    void Step() {
        clock.Advance(200);
        link->Timer1Timer();
    }
    // Steps until the state is reached; false after maxSteps.
    bool RunUntil(int state, int maxSteps = 2000) {
        for (int i = 0; i < maxSteps; ++i) {
            if (link->State == state)
                return true;
            Step();
        }
        return link->State == state;
    }
    // A link that stops at the monitor, before any baud change or load.
    bool ReachMonitor(sim::ModuleKind kind, const QString& file) {
        sim::BenchOptions options;
        options.kind = kind;
        StartBench(options);
        link->SelectFilename(FirmwareFile(file));
        link->FastestBaud = false;
        link->AutoDownload = false;
        Begin();
        return RunUntil(6);
    }
    QStringList History() const { return link->History.Lines(); }
    std::string Report() const {
        return "state " + std::to_string(link->State) + ", status " +
               link->StatusText.toStdString() + "\n" + History().join("\n").toStdString();
    }

    platform::VirtualClock clock;
    platform::ScopedTickSource useClock{clock};
    std::shared_ptr<sim::SimulatedBench> bench;
    std::unique_ptr<TSerialLink> link;
    LinkEvents events;
};
