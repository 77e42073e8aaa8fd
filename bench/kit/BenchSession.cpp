/*
 * Builds a bench session and undoes its process-wide effects on destruction. The constructor
 * installs the simulated port, moves into a temporary folder holding the firmware file, then
 * creates the windows and connects. The working folder, port provider and window globals are
 * shared by the whole process, so sessions must not overlap.
 */
#include "BenchSession.h"

#include "WidgetApplication.h"

#include "MainForm.h"
#include "MessageBox.h"
#include "ProgramWindows.h"
#include "SerialForm.h"

#include <QDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <cstdio>

BenchSession::BenchSession(const sim::BenchOptions& options)
    : bench(std::make_shared<sim::SimulatedBench>(options)) {
    sim::InstallSimulatedBench(bench);
    FFolder = std::filesystem::temp_directory_path() / "qdc7316-bench-session";
    std::filesystem::create_directories(FFolder);
    std::filesystem::copy_file(std::filesystem::path(FIRMWARE_DIR) / "KIT7316.ALD",
                               FFolder / "KIT7316.ALD",
                               std::filesystem::copy_options::overwrite_existing);
    FPreviousFolder = QDir::currentPath();
    QDir::setCurrent(QString::fromStdString(FFolder.string()));

    CreateProgramWindows();
    // The serial window's ticks drive the connection, 200 ms of line time each.
    SerialForm->Timer1->setInterval(0);
    // With the interval at 0 the ticks cost no real waiting: five of them pass one second of line
    // time.
    auto ticking =
        QObject::connect(SerialForm->Timer1, &QTimer::timeout, [this] { clock.Advance(200); });
    // Queued before FormShow, since the click is delivered only once events are processed.
    QTimer::singleShot(0, SerialForm, [] { SerialForm->btnOk->click(); });
    MainForm->FormShow(MainForm);
    // Left connected, later ticks would add 200 ms each to the clock the benches measure by.
    QObject::disconnect(ticking);
    SerialForm->Timer1->setInterval(200);
    MainForm->Timer1->stop(); // the benches read when they choose
}

BenchSession::~BenchSession() {
    // Windows go first, while the port provider, clock and bench still exist; members are
    // destroyed after this body.
    DestroyProgramWindows();
    platform::SetPortProvider(nullptr);
    QDir::setCurrent(FPreviousFolder);
}

int RunProgramBenches(int argc, char** argv) {
    // Qt picks its platform plugin when the application is constructed, so this must come before
    // it.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    platform::WidgetApplication application(argc, argv);
    platform::SetMessageBoxAnswerer([](const platform::MessageBoxCall& call) {
        std::fprintf(stderr, "message box: %s\n", qPrintable(call.text));
        return platform::IDOK;
    });
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
