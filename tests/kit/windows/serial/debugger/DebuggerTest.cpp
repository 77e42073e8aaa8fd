// The serial window tells the debugger library about the port and the link.
#include "../SerialFixture.h"

#include "Application.h"
#include "DynamicLibrary.h"

#include <dlfcn.h>

namespace {
class DebuggerFixture : public SerialFixture {
protected:
    void SetUp() override {
        // Set before the base SetUp, because the first test expects this title in a SetTitle call
        // recorded before its body starts.
        platform::SetApplicationTitle("QDC7316 Evaluation Kit");
        SerialFixture::SetUp();
        // The tests read calls that the window makes, so both must use one loaded instance; dlopen
        // on a library already in the process returns that instance with one more reference.
        library = dlopen((platform::ProgramFolder() + "/Kestrel.DLL").c_str(), RTLD_NOW);
        ASSERT_NE(library, nullptr);
        recorded = reinterpret_cast<const char* (*)()>(dlsym(library, "RecordedCalls"));
        forget = reinterpret_cast<void (*)()>(dlsym(library, "ForgetCalls"));
    }
    void TearDown() override {
        // The base is torn down first, while this reference still keeps the library loaded.
        SerialFixture::TearDown();
        dlclose(library);
    }
    // Copies the text, since the returned pointer goes stale once another call is recorded or
    // forget runs.
    std::string Calls() { return recorded(); }

    void* library = nullptr;
    const char* (*recorded)() = nullptr;
    void (*forget)() = nullptr;
};
} // namespace

TEST_F(DebuggerFixture, LoadedLibraryGetsTitleAndEnablesMenu) {
    EXPECT_TRUE(form->menuAdvancedDebugger->isEnabled());
    EXPECT_NE(Calls().find("SetTitle(QDC7316 Evaluation Kit);"), std::string::npos);
    forget();
    form->menuAdvancedDebugger->trigger();
    EXPECT_EQ(Calls(), "Show;");
}

TEST_F(DebuggerFixture, PortOpenAndCloseAreReported) {
    forget();
    OpenPort();
    EXPECT_EQ(Calls(), "OpenedSerialPort(42);");
    forget();
    form->Link->DoClosePort();
    form->Link->DoClosePort(); // a close of a closed port is still reported
    EXPECT_EQ(Calls(), "ClosedSerialPort;ClosedSerialPort;");
}

TEST_F(DebuggerFixture, EnableFollowsTheLink) {
    forget();
    form->Timer1Timer(); // idle state
    // The recorder prints only the low byte of the argument, so 0x101 would also read as 1.
    EXPECT_EQ(Calls(), "SetEnable(0);");
    forget();
    form->menuAdvNoDownloadClick();
    EXPECT_EQ(Calls(), "SetEnable(1);");
}

TEST_F(DebuggerFixture, FailedOpenIsNotReported) {
    forget();
    form->cbxHwPort->setEditText("\\\\.\\COM3");
    EXPECT_FALSE(form->Link->DoOpenPort());
    EXPECT_EQ(Calls(), "");
}
