// The real-device backend against a stand-in for libserialport: the test binary
// is linked with --wrap for the library calls below, so the backend's calls
// land here and no device is touched.
#include "ComPort.h"
#include "TerminalClaim.h"

#include <libserialport.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

struct FakeDevice {
    std::string description;
    sp_transport transport = SP_TRANSPORT_NATIVE;
    std::string manufacturer, product, serial;
};

// What the stand-in library knows and what it was asked.
struct FakeLibrary {
    std::map<std::string, FakeDevice> devices;
    std::vector<std::string> listed;
    size_t queueRoom = 16;           // bytes the driver queue takes at once
    size_t acceptsInTime = SIZE_MAX; // bytes a blocking write gets out before its time-out
    std::string written;
    std::vector<unsigned> writeTimeouts; // of blocking writes
    std::vector<std::string> names;      // storage behind the fake ports
    int lineErrno = 0;                   // the modem-line calls fail with this; 0 succeed
    sp_signal signals{};                 // what the lines read
    int lastErrno = 0;                   // behind SP_ERR_FAIL
    int waiting = 0;                     // bytes in the input queue (< 0: an error)
    int waitingAfterWait = 0;            // what a wait leaves there
    std::vector<unsigned> waits;         // the time-outs of sp_wait
    int eventSets = 0;                   // made and not yet freed
    int portEvents = 0;                  // the events asked for on the port
    std::string terminal;                // what an open opens: a real terminal
    std::map<const sp_port*, int> fds;   // the open ports' descriptors
} library;

// A fake port is an index into library.names, offset so that it is not null.
sp_port* PortFor(const std::string& name) {
    library.names.push_back(name);
    return reinterpret_cast<sp_port*>(library.names.size());
}
const std::string& NameOf(const sp_port* port) {
    return library.names.at(reinterpret_cast<size_t>(port) - 1);
}
char* Text(const std::string& text) {
    return text.empty() ? nullptr : const_cast<char*>(text.c_str());
}

} // namespace

extern "C" {
sp_return __wrap_sp_get_port_by_name(const char* name, sp_port** port) {
    if (!library.devices.count(name))
        return SP_ERR_ARG;
    *port = PortFor(name);
    return SP_OK;
}
void __wrap_sp_free_port(sp_port*) {}
sp_return __wrap_sp_open(sp_port* port, sp_mode) {
    const int fd = ::open(library.terminal.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        library.lastErrno = errno;
        return SP_ERR_FAIL;
    }
    library.fds[port] = fd;
    return SP_OK;
}
sp_return __wrap_sp_close(sp_port* port) {
    ::close(library.fds.at(port));
    library.fds.erase(port);
    return SP_OK;
}
sp_return __wrap_sp_get_port_handle(const sp_port* port, void* handle) {
    *static_cast<int*>(handle) = library.fds.count(port) ? library.fds.at(port) : -1;
    return SP_OK;
}
sp_return __wrap_sp_set_config(sp_port*, const sp_port_config*) {
    return SP_OK;
}
sp_return __wrap_sp_list_ports(sp_port*** list) {
    auto** ports = new sp_port*[library.listed.size() + 1];
    for (size_t i = 0; i < library.listed.size(); ++i)
        ports[i] = PortFor(library.listed[i]);
    ports[library.listed.size()] = nullptr;
    *list = ports;
    return SP_OK;
}
void __wrap_sp_free_port_list(sp_port** list) {
    delete[] list;
}
char* __wrap_sp_get_port_name(const sp_port* port) {
    return const_cast<char*>(NameOf(port).c_str());
}
char* __wrap_sp_get_port_description(const sp_port* port) {
    return Text(library.devices[NameOf(port)].description);
}
sp_transport __wrap_sp_get_port_transport(const sp_port* port) {
    return library.devices[NameOf(port)].transport;
}
char* __wrap_sp_get_port_usb_manufacturer(const sp_port* port) {
    return Text(library.devices[NameOf(port)].manufacturer);
}
char* __wrap_sp_get_port_usb_product(const sp_port* port) {
    return Text(library.devices[NameOf(port)].product);
}
char* __wrap_sp_get_port_usb_serial(const sp_port* port) {
    return Text(library.devices[NameOf(port)].serial);
}
sp_return __wrap_sp_nonblocking_write(sp_port*, const void* buffer, size_t count) {
    size_t taken = std::min(count, library.queueRoom);
    library.written.append(static_cast<const char*>(buffer), taken);
    return sp_return(taken);
}
int __wrap_sp_last_error_code() {
    return library.lastErrno;
}
sp_return lineCall() {
    library.lastErrno = library.lineErrno;
    return library.lineErrno ? SP_ERR_FAIL : SP_OK;
}
sp_return __wrap_sp_set_rts(sp_port*, sp_rts) {
    return lineCall();
}
sp_return __wrap_sp_set_dtr(sp_port*, sp_dtr) {
    return lineCall();
}
sp_return __wrap_sp_get_signals(sp_port*, sp_signal* signals) {
    *signals = library.signals;
    return lineCall();
}
sp_return __wrap_sp_input_waiting(sp_port*) {
    return sp_return(library.waiting);
}
sp_return __wrap_sp_new_event_set(sp_event_set** set) {
    ++library.eventSets;
    *set = reinterpret_cast<sp_event_set*>(&library);
    return SP_OK;
}
sp_return __wrap_sp_add_port_events(sp_event_set*, const sp_port*, sp_event mask) {
    library.portEvents = mask;
    return SP_OK;
}
sp_return __wrap_sp_wait(sp_event_set*, unsigned timeout) {
    library.waits.push_back(timeout);
    library.waiting = library.waitingAfterWait;
    return SP_OK;
}
void __wrap_sp_free_event_set(sp_event_set*) {
    --library.eventSets;
}
sp_return __wrap_sp_blocking_write(sp_port*, const void* buffer, size_t count, unsigned timeout) {
    library.writeTimeouts.push_back(timeout);
    size_t taken = std::min(count, library.acceptsInTime);
    library.written.append(static_cast<const char*>(buffer), taken);
    return sp_return(taken);
}
}

namespace {

// A pseudo-terminal whose terminal side stands for the device, and a hold of
// our own on it that reads its exclusive mode.
class Terminal {
public:
    Terminal() {
        FMaster = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        char name[128] = {};
        if (FMaster < 0 || ::grantpt(FMaster) != 0 || ::unlockpt(FMaster) != 0 ||
            ::ptsname_r(FMaster, name, sizeof name) != 0)
            return;
        FPath = name;
        FHold = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    }
    ~Terminal() {
        ::close(FHold);
        ::close(FMaster);
    }
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;
    const std::string& Path() const { return FPath; }
    bool Exclusive() const {
        int on = 0;
        return ::ioctl(FHold, TIOCGEXCL, &on) == 0 && on != 0;
    }

private:
    int FMaster = -1, FHold = -1;
    std::string FPath;
};

class DevicePortTest : public ::testing::Test {
protected:
    void SetUp() override {
        library = FakeLibrary{};
        library.terminal = terminal.Path();
        library.devices["/dev/ttyS0"] = {"ttyS0", SP_TRANSPORT_NATIVE, "", "", ""};
        library.devices["/dev/ttyUSB0"] = {"FT232R USB UART", SP_TRANSPORT_USB, "FTDI",
                                           "FT232R USB UART", "A50285BI"};
        library.devices["/dev/ttyACM0"] = {"Kit adapter", SP_TRANSPORT_USB, "", "", ""};
    }
    // An open port at the given line settings.
    std::unique_ptr<platform::ComPort> OpenAt(uint32_t baud, uint8_t bits = 8,
                                              uint8_t stop = platform::Dcb::ONESTOPBIT) {
        platform::OsError error;
        auto port = provider.Open("/dev/ttyUSB0", error);
        EXPECT_TRUE(port) << error.text;
        platform::Dcb dcb;
        dcb.BaudRate = baud;
        dcb.ByteSize = bits;
        dcb.StopBits = stop;
        EXPECT_TRUE(port->SetState(dcb));
        return port;
    }

    Terminal terminal;
    platform::DevicePortProvider provider;
};

// A device is this program's alone while it is open, through libserialport
// and as a plain terminal: a second open is refused as in use, and a close,
// or the end of the port without one, gives the device back.
TEST_F(DevicePortTest, OpenDeviceIsRefusedToASecondOpenerUntilItIsGivenBack) {
    ASSERT_FALSE(terminal.Path().empty());
    for (const std::string& name : {std::string("/dev/ttyUSB0"), terminal.Path()}) {
        for (const bool close : {true, false}) {
            SCOPED_TRACE(name + (close ? ", closed" : ", dropped"));
            platform::OsError error;
            auto first = provider.Open(name, error);
            ASSERT_TRUE(first) << error.text;
            EXPECT_TRUE(terminal.Exclusive());
            error = {};
            EXPECT_FALSE(provider.Open(name, error));
            EXPECT_TRUE(platform::MeansPortInUse(error.code)) << error.code << " " << error.text;
            EXPECT_TRUE(terminal.Exclusive()) << "the refused opener leaves the holder's mode";
            if (close) {
                EXPECT_TRUE(first->Close());
            }
            first.reset();
            EXPECT_FALSE(terminal.Exclusive());
            auto next = provider.Open(name, error);
            EXPECT_TRUE(next) << error.text;
        }
    }
}

TEST_F(DevicePortTest, WriteWaitsForEveryByteWithATimeOutThatFitsTheLength) {
    struct Case {
        uint32_t baud;
        uint8_t bits, stop;
        uint32_t bytes;
        unsigned lineMillis; // the bytes' time on the line
    };
    for (const Case& c : {Case{1200, 8, platform::Dcb::ONESTOPBIT, 120, 1000},
                          Case{9600, 8, platform::Dcb::TWOSTOPBITS, 960, 1100},
                          Case{115200, 7, platform::Dcb::ONESTOPBIT, 1, 1}}) {
        SCOPED_TRACE(c.baud);
        SetUp();
        auto port = OpenAt(c.baud, c.bits, c.stop);
        const std::string data(c.bytes, 'S');
        uint32_t written = 0;
        EXPECT_TRUE(port->Write(reinterpret_cast<const uint8_t*>(data.data()), c.bytes, written));
        EXPECT_EQ(written, c.bytes);
        EXPECT_EQ(library.written, data);
        ASSERT_EQ(library.writeTimeouts.size(), 1u) << "one blocking write";
        EXPECT_GE(library.writeTimeouts[0], c.lineMillis);
        EXPECT_LE(library.writeTimeouts[0], 2 * c.lineMillis + 1000);
    }
}

// A wait for input blocks in sp_wait on one event set made at the first wait,
// and not at all while bytes (or an error) wait to be read.
TEST_F(DevicePortTest, WaitForInputBlocksInTheLibrarysWait) {
    {
        auto port = OpenAt(9600);
        library.waiting = 3;
        EXPECT_TRUE(port->WaitForInput(500));
        EXPECT_TRUE(library.waits.empty());
        library.waiting = 0;
        library.waitingAfterWait = 2;
        EXPECT_TRUE(port->WaitForInput(500));
        library.waiting = 0;
        library.waitingAfterWait = 0;
        EXPECT_FALSE(port->WaitForInput(250));
        EXPECT_EQ(library.waits, (std::vector<unsigned>{500, 250}));
        EXPECT_EQ(library.portEvents, SP_EVENT_RX_READY | SP_EVENT_ERROR);
        EXPECT_EQ(library.eventSets, 1);
        library.waiting = -1; // the device has gone: the read reports it
        EXPECT_TRUE(port->WaitForInput(500));
        library.waiting = 0; // no time: sp_wait would wait for ever
        EXPECT_FALSE(port->WaitForInput(0));
        EXPECT_EQ(library.waits.size(), 2u);
    }
    EXPECT_EQ(library.eventSets, 0) << "the event set is freed with the port";
}

TEST_F(DevicePortTest, ShortWriteIsAnError) {
    auto port = OpenAt(1200);
    library.acceptsInTime = 16; // the rest does not get out in time
    const std::string data(40, 'S');
    uint32_t written = 0;
    EXPECT_FALSE(port->Write(reinterpret_cast<const uint8_t*>(data.data()), 40, written));
    EXPECT_EQ(written, 16u);
    EXPECT_EQ(port->LastError().code, ETIMEDOUT);
    EXPECT_NE(port->LastError().text.find("16 of 40"), std::string::npos) << port->LastError().text;
}

// A driver without modem lines refuses the line calls (ENOTTY, EINVAL): the
// port says so; any other failure, or lines that read low, say nothing of it.
TEST_F(DevicePortTest, LineCallsToldApartFromLinesThatReadLow) {
    struct Case {
        int lineErrno;
        bool noModemLines;
    };
    for (const Case& c : {Case{ENOTTY, true}, Case{EINVAL, true}, Case{EIO, false}}) {
        SCOPED_TRACE(c.lineErrno);
        SetUp();
        auto port = OpenAt(1200);
        library.lineErrno = c.lineErrno;
        uint32_t status = 0;
        EXPECT_FALSE(port->Escape(platform::EscapeFunction::SETRTS));
        EXPECT_EQ(port->LastError().code, c.lineErrno);
        EXPECT_FALSE(port->GetModemStatus(status));
        EXPECT_EQ(port->LastError().code, c.lineErrno);
        EXPECT_EQ(port->NoModemLines(), c.noModemLines);
    }
    SetUp();
    auto port = OpenAt(1200);
    uint32_t status = 0xFF;
    EXPECT_TRUE(port->Escape(platform::EscapeFunction::SETRTS));
    EXPECT_TRUE(port->GetModemStatus(status));
    EXPECT_EQ(status, 0u); // CTS low: a line that is there
    EXPECT_FALSE(port->NoModemLines());
}

TEST_F(DevicePortTest, SystemDevicesComeWithTheirIdentity) {
    library.listed = {"/dev/ttyS0", "/dev/ttyUSB0", "/dev/ttyACM0"};
    EXPECT_EQ(provider.ExtraPortNames(),
              (std::vector<std::string>{"/dev/ttyUSB0", "/dev/ttyACM0"}));
    EXPECT_EQ(provider.PortIdentity("/dev/ttyUSB0"),
              "FT232R USB UART; USB: FTDI FT232R USB UART, serial number A50285BI");
    EXPECT_EQ(provider.PortIdentity("/dev/ttyACM0"), "Kit adapter");
    // A native port's description is only its name; an unknown port has none.
    EXPECT_EQ(provider.PortIdentity("\\\\.\\COM1"), "");
    EXPECT_EQ(provider.PortIdentity("/dev/ttyUSB9"), "");
}

} // namespace
