// SIGINT and SIGTERM for a window-less command: the first asks the work to
// stop where it can keep what it has; a second ends the program at once,
// removing the temporary file of a save in progress.
#pragma once
#include <filesystem>

class StopSignals {
public:
    // Catches both signals until destroyed; one set at a time.
    StopSignals();
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // The first signal caught, or 0.
    static int Requested();
    // Readable once a signal is caught; -1 while none is caught for.
    static int WakeDescriptor();
    // The file a second signal removes before the program ends; empty for none.
    // One for each thread that saves.
    static void SetTemporaryFile(const std::filesystem::path& name);
};
