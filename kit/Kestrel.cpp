/*
 * Loads a library at run time and forwards calls to functions looked up in it by name. Load fills
 * the handle and the function pointers, the forwarding methods test both before calling, and Free
 * clears them after a successful unload, so a forwarded call with no library loaded does nothing.
 */
#include "Kestrel.h"

namespace {
// The cast is unchecked: Proc has to match the exported function's real signature and calling
// convention.
template <typename Proc> Proc lookup(platform::LibraryHandle handle, const char* name) {
    return reinterpret_cast<Proc>(platform::GetProcAddress(handle, name));
}
} // namespace

TKestrelLibrary::~TKestrelLibrary() {
    Free();
}

bool TKestrelLibrary::Load(const std::string& name) {
    // A library already held is kept and the new name ignored; changing libraries takes a
    // successful Free first.
    if (FHandle)
        return true;
    FHandle = platform::LoadLibrary(name);
    if (!FHandle)
        return false;
    // A lookup that yields null does not fail the load; the forwarding method for that function
    // then does nothing.
    FShow = lookup<VoidProc>(FHandle, "Show");
    FSetTitle = lookup<TitleProc>(FHandle, "SetTitle");
    FOpenedSerialPort = lookup<HandleProc>(FHandle, "OpenedSerialPort");
    FClosedSerialPort = lookup<VoidProc>(FHandle, "ClosedSerialPort");
    FSetEnable = lookup<EnableProc>(FHandle, "SetEnable");
    FGetEnable = lookup<GetEnableProc>(FHandle, "GetEnable");
    FTryGdbCommand = lookup<VoidProc>(FHandle, "Try_GDB_Command");
    return true;
}

void TKestrelLibrary::Free() {
    // A library that will not unload keeps its handle.
    if (FHandle && platform::FreeLibrary(FHandle)) {
        FHandle = nullptr;
        FShow = nullptr;
        FSetTitle = nullptr;
        FOpenedSerialPort = nullptr;
        FClosedSerialPort = nullptr;
        FSetEnable = nullptr;
        FGetEnable = nullptr;
        FTryGdbCommand = nullptr;
    }
}

void TKestrelLibrary::Show() {
    if (FHandle && FShow)
        FShow();
}
void TKestrelLibrary::SetTitle(const char* title) {
    if (FHandle && FSetTitle)
        FSetTitle(title);
}
void TKestrelLibrary::OpenedSerialPort(intptr_t portHandle) {
    if (FHandle && FOpenedSerialPort)
        FOpenedSerialPort(reinterpret_cast<void*>(portHandle));
}
void TKestrelLibrary::ClosedSerialPort() {
    if (FHandle && FClosedSerialPort)
        FClosedSerialPort();
}
void TKestrelLibrary::SetEnable(bool enable) {
    if (FHandle && FSetEnable)
        FSetEnable(enable ? 1 : 0);
}
