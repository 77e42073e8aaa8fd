// A stand-in debugger library that records every call it receives.
#include <cstdint>
#include <string>

namespace {
std::string calls;
}

extern "C" {
void Show() {
    calls += "Show;";
}
void SetTitle(const char* title) {
    calls += std::string("SetTitle(") + title + ");";
}
void OpenedSerialPort(void* handle) {
    calls += "OpenedSerialPort(" + std::to_string(reinterpret_cast<intptr_t>(handle)) + ");";
}
void ClosedSerialPort() {
    calls += "ClosedSerialPort;";
}
void SetEnable(int32_t enable) {
    calls += "SetEnable(" + std::to_string(enable & 0xFF) + ");";
}
int32_t GetEnable() {
    return 0;
}
// Deliberately no Try_GDB_Command: a missing entry must be skipped.

const char* RecordedCalls() {
    return calls.c_str();
}
void ForgetCalls() {
    calls.clear();
}
}
