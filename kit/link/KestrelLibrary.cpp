/*
 * Binds a debugger library at run time and forwards calls to it through a table of function
 * pointers. Load fills the table and Free empties it. Each forwarding method tests its own
 * pointer, so callers need not ask whether the library is there.
 */
#include "KestrelLibrary.h"

namespace {
template <typename Proc> Proc lookup(platform::LibraryHandle handle, const char* name) {
    return reinterpret_cast<Proc>(platform::GetProcAddress(handle, name));
}
} // namespace

TKestrelLibrary::~TKestrelLibrary() {
    Free();
}

bool TKestrelLibrary::Load(const std::string& name) {
    // A library already loaded stays, even if another name is asked for; call Free first to change
    // it.
    if (FHandle)
        return true;
    FHandle = platform::LoadLibrary(name);
    if (!FHandle)
        return false;
    // A missing entry does not fail the load; its pointer stays null and its call does nothing.
    FEntries.Show = lookup<VoidProc>(FHandle, "Show");
    FEntries.SetTitle = lookup<TitleProc>(FHandle, "SetTitle");
    FEntries.OpenedSerialPort = lookup<HandleProc>(FHandle, "OpenedSerialPort");
    FEntries.ClosedSerialPort = lookup<VoidProc>(FHandle, "ClosedSerialPort");
    FEntries.SetEnable = lookup<EnableProc>(FHandle, "SetEnable");
    FEntries.GetEnable = lookup<GetEnableProc>(FHandle, "GetEnable");
    FEntries.TryGdbCommand = lookup<VoidProc>(FHandle, "Try_GDB_Command");
    return true;
}

void TKestrelLibrary::Free() {
    // A library that will not unload keeps its handle.
    if (FHandle && platform::FreeLibrary(FHandle)) {
        FHandle = nullptr;
        // The pointers lead into the unloaded library, so they must go with the handle.
        FEntries = {};
    }
}

void TKestrelLibrary::Show() {
    if (FEntries.Show)
        FEntries.Show();
}
void TKestrelLibrary::SetTitle(const char* title) {
    if (FEntries.SetTitle)
        FEntries.SetTitle(title);
}
void TKestrelLibrary::OpenedSerialPort(intptr_t portHandle) {
    if (FEntries.OpenedSerialPort)
        FEntries.OpenedSerialPort(reinterpret_cast<void*>(portHandle));
}
void TKestrelLibrary::ClosedSerialPort() {
    if (FEntries.ClosedSerialPort)
        FEntries.ClosedSerialPort();
}
void TKestrelLibrary::SetEnable(bool enable) {
    if (FEntries.SetEnable)
        FEntries.SetEnable(enable ? 1 : 0);
}
