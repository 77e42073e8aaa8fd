// The optional serial debugger library: loaded by name, every entry point
// looked up by name, every call skipped when the library or entry is missing.
#pragma once
#include "DynamicLibrary.h"

#include <cstdint>
#include <string>

class TKestrelLibrary {
public:
    ~TKestrelLibrary();

    bool Load(const std::string& name = "Kestrel.DLL");
    void Free();
    bool Loaded() const { return FHandle != nullptr; }

    void Show();
    void SetTitle(const char* title);
    void OpenedSerialPort(intptr_t portHandle);
    void ClosedSerialPort();
    void SetEnable(bool enable);

private:
    using VoidProc = void (*)();
    using TitleProc = void (*)(const char*);
    using HandleProc = void (*)(void*);
    using EnableProc = void (*)(int32_t); // a boolean byte in a 32-bit slot
    using GetEnableProc = int32_t (*)();

    // Entry points found in the loaded library; null where one is missing.
    struct EntryPoints {
        VoidProc Show = nullptr;
        TitleProc SetTitle = nullptr;
        HandleProc OpenedSerialPort = nullptr;
        VoidProc ClosedSerialPort = nullptr;
        EnableProc SetEnable = nullptr;
        GetEnableProc GetEnable = nullptr; // looked up, never called
        VoidProc TryGdbCommand = nullptr;  // looked up, never called
    };

    platform::LibraryHandle FHandle = nullptr;
    EntryPoints FEntries;
};
