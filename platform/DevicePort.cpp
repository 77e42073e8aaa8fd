// Real serial devices through libserialport.
#include "ComPort.h"
#include "TerminalClaim.h"
#include "TerminalPort.h"

#include <libserialport.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <regex>

namespace platform {

std::string OsErrorText(int code) {
    return std::strerror(code);
}

// Pairs the code with its strerror text, so number and message in a failure come from the same
// errno value.
bool ComPort::FailWithErrno(int code) {
    return Fail(code, OsErrorText(code));
}

// Either errno is read as a port without modem lines, not as a broken connection. Keep the set
// narrow: an EIO from an unplugged device must stay an ordinary failure.
bool ComPort::MeansNoModemLines(int code) {
    return code == ENOTTY || code == EINVAL;
}

namespace {

// The one place that holds the current provider. It is returned by reference, so SetPortProvider
// assigns to the same pointer that Ports reads, and the default is built at the first call,
// whatever the order of static initialisation.
std::shared_ptr<PortProvider>& providerSlot() {
    static std::shared_ptr<PortProvider> provider = std::make_shared<DevicePortProvider>();
    return provider;
}

// libserialport reports OS failures as SP_ERR_FAIL with errno behind it.
OsError errorOf(sp_return result) {
    // The code is fetched before anything else runs, since another system call could overwrite the
    // errno behind it.
    if (result == SP_ERR_FAIL) {
        int code = sp_last_error_code();
        return {code, OsErrorText(code)};
    }
    switch (result) {
    case SP_ERR_ARG:
        return {EINVAL, OsErrorText(EINVAL)};
    case SP_ERR_MEM:
        return {ENOMEM, OsErrorText(ENOMEM)};
    // Takes in SP_ERR_SUPP and whatever else is left.
    default:
        return {ENOTSUP, OsErrorText(ENOTSUP)};
    }
}

// One device behind the ComPort interface. Open makes the object from a looked-up port and calls
// OpenNow once; after that FDcb mirrors the last settings the device accepted, and failures of the
// library go through check or checkLine. FClaimed is set only after FOpen.
class DevicePort : public ComPort {
public:
    explicit DevicePort(sp_port* port) : FPort(port) {}
    // The order matters: the claim is released through the descriptor, so that comes before
    // sp_close, and sp_free_port comes last because both need the port. A port that never opened
    // is only freed.
    ~DevicePort() override {
        if (FOpen) {
            if (FClaimed)
                ReleaseTerminal(static_cast<int>(NativeHandle()));
            sp_close(FPort);
        }
        sp_free_port(FPort);
    }

    bool SetTimeouts(const CommTimeouts&) override { return true; } // every read is non-blocking
    bool SetupQueues(uint32_t, uint32_t) override { return true; }  // the driver sizes its queues

    bool Purge(uint32_t flags) override {
        // Abort flags only cancel pending overlapped work, of which there is none.
        int buffers = 0;
        if (flags & PURGE_RXCLEAR)
            buffers |= SP_BUF_INPUT;
        if (flags & PURGE_TXCLEAR)
            buffers |= SP_BUF_OUTPUT;
        // Abort flags alone end here as a success. Both clear flags together give 1 | 2 = 3, which
        // is SP_BUF_BOTH.
        if (buffers == 0)
            return true;
        return check(sp_flush(FPort, static_cast<sp_buffer>(buffers)));
    }

    // Reads the device's present settings into a temporary config and translates them. On failure
    // dcb keeps the caller's values.
    bool GetState(Dcb& dcb) override {
        sp_port_config* config = nullptr;
        if (!check(sp_new_config(&config)))
            return false;
        bool ok = check(sp_get_config(FPort, config));
        if (ok) {
            int baud = 0, bits = 0, stop = 0;
            sp_parity parity = SP_PARITY_NONE;
            sp_rts rts = SP_RTS_OFF;
            sp_dtr dtr = SP_DTR_OFF;
            sp_cts cts = SP_CTS_IGNORE;
            sp_xonxoff xonxoff = SP_XONXOFF_DISABLED;
            sp_get_config_baudrate(config, &baud);
            sp_get_config_bits(config, &bits);
            sp_get_config_stopbits(config, &stop);
            sp_get_config_parity(config, &parity);
            sp_get_config_rts(config, &rts);
            sp_get_config_dtr(config, &dtr);
            sp_get_config_cts(config, &cts);
            sp_get_config_xon_xoff(config, &xonxoff);
            // Starts from the last accepted block, so that fields not read below, fOutxDsrFlow
            // among them, keep what SetState was given.
            dcb = FDcb;
            dcb.BaudRate = static_cast<uint32_t>(baud);
            dcb.ByteSize = static_cast<uint8_t>(bits);
            dcb.StopBits = stop == 2 ? Dcb::TWOSTOPBITS : Dcb::ONESTOPBIT;
            // Parity that is neither odd nor even, such as mark or space, reads back as NOPARITY.
            dcb.Parity = parity == SP_PARITY_ODD    ? Dcb::ODDPARITY
                         : parity == SP_PARITY_EVEN ? Dcb::EVENPARITY
                                                    : Dcb::NOPARITY;
            dcb.fRtsControl = rts == SP_RTS_FLOW_CONTROL ? Dcb::RTS_CONTROL_HANDSHAKE
                              : rts == SP_RTS_ON         ? Dcb::RTS_CONTROL_ENABLE
                                                         : Dcb::RTS_CONTROL_DISABLE;
            dcb.fDtrControl = dtr == SP_DTR_FLOW_CONTROL ? Dcb::DTR_CONTROL_HANDSHAKE
                              : dtr == SP_DTR_ON         ? Dcb::DTR_CONTROL_ENABLE
                                                         : Dcb::DTR_CONTROL_DISABLE;
            dcb.fOutxCtsFlow = cts == SP_CTS_FLOW_CONTROL;
            dcb.fOutX = xonxoff == SP_XONXOFF_OUT || xonxoff == SP_XONXOFF_INOUT;
            dcb.fInX = xonxoff == SP_XONXOFF_IN || xonxoff == SP_XONXOFF_INOUT;
        }
        // The config is ours to free whether or not the device could be read.
        sp_free_config(config);
        return ok;
    }

    // Builds a complete config first and applies it with one sp_set_config call, so the device is
    // touched only there. A new config starts with its settings marked as unchanged; the setters
    // fill in the ones named here.
    bool SetState(const Dcb& dcb) override {
        sp_port_config* config = nullptr;
        if (!check(sp_new_config(&config)))
            return false;
        sp_set_config_baudrate(config, static_cast<int>(dcb.BaudRate));
        sp_set_config_bits(config, dcb.ByteSize);
        sp_set_config_stopbits(config, dcb.StopBits == Dcb::TWOSTOPBITS ? 2 : 1);
        sp_set_config_parity(config, dcb.Parity == Dcb::ODDPARITY    ? SP_PARITY_ODD
                                     : dcb.Parity == Dcb::EVENPARITY ? SP_PARITY_EVEN
                                                                     : SP_PARITY_NONE);
        sp_set_config_rts(config, dcb.fRtsControl == Dcb::RTS_CONTROL_HANDSHAKE
                                      ? SP_RTS_FLOW_CONTROL
                                  : dcb.fRtsControl == Dcb::RTS_CONTROL_ENABLE ? SP_RTS_ON
                                                                               : SP_RTS_OFF);
        sp_set_config_dtr(config, dcb.fDtrControl == Dcb::DTR_CONTROL_HANDSHAKE
                                      ? SP_DTR_FLOW_CONTROL
                                  : dcb.fDtrControl == Dcb::DTR_CONTROL_ENABLE ? SP_DTR_ON
                                                                               : SP_DTR_OFF);
        sp_set_config_cts(config, dcb.fOutxCtsFlow ? SP_CTS_FLOW_CONTROL : SP_CTS_IGNORE);
        sp_set_config_dsr(config, dcb.fOutxDsrFlow ? SP_DSR_FLOW_CONTROL : SP_DSR_IGNORE);
        // The two directions are separate flags in the block but one value in the library: fOutX
        // alone gives SP_XONXOFF_OUT, both give SP_XONXOFF_INOUT.
        sp_set_config_xon_xoff(config, dcb.fOutX && dcb.fInX ? SP_XONXOFF_INOUT
                                       : dcb.fOutX           ? SP_XONXOFF_OUT
                                       : dcb.fInX            ? SP_XONXOFF_IN
                                                             : SP_XONXOFF_DISABLED);
        bool ok = check(sp_set_config(FPort, config));
        sp_free_config(config);
        // Remembered only after the device took the settings, because GetState builds on this copy
        // and Write computes its time-out from it.
        if (ok)
            FDcb = dcb;
        return ok;
    }

    bool Escape(EscapeFunction function) override {
        switch (function) {
        case EscapeFunction::SETRTS:
            return checkLine(sp_set_rts(FPort, SP_RTS_ON));
        case EscapeFunction::CLRRTS:
            return checkLine(sp_set_rts(FPort, SP_RTS_OFF));
        case EscapeFunction::SETDTR:
            return checkLine(sp_set_dtr(FPort, SP_DTR_ON));
        case EscapeFunction::CLRDTR:
            return checkLine(sp_set_dtr(FPort, SP_DTR_OFF));
        }
        // Reached only by a value outside the four cases. It goes to Fail directly, since
        // checkLine would be the place where EINVAL stands for missing modem lines.
        return Fail(EINVAL, OsErrorText(EINVAL));
    }

    bool GetModemStatus(uint32_t& status) override {
        sp_signal signals{};
        if (!checkLine(sp_get_signals(FPort, &signals)))
            return false;
        // Cleared only after the signals were read, so a failed call leaves the caller's value
        // alone. Carrier detect and ring are not passed on.
        status = 0;
        if (signals & SP_SIG_CTS)
            status |= MS_CTS_ON;
        if (signals & SP_SIG_DSR)
            status |= MS_DSR_ON;
        return true;
    }

    // Returns at once with what the driver holds. An empty queue is a success with bytesRead 0, so
    // callers must look at the count as well as the result.
    bool Read(uint8_t* buffer, uint32_t size, uint32_t& bytesRead) override {
        bytesRead = 0;
        // A count comes back in the enum's type: keep it in an int, where it fits.
        const int result = sp_nonblocking_read(FPort, buffer, size);
        if (result < 0)
            return check(static_cast<sp_return>(result));
        bytesRead = static_cast<uint32_t>(result);
        return true;
    }

    // True means that a Read is worth trying, not that bytes are certain: errors and a failed wait
    // also give true, so that the Read reports them. False means nothing had arrived by the end of
    // the time-out.
    bool WaitForInput(uint32_t timeoutMs) override {
        const int waiting = sp_input_waiting(FPort);
        if (waiting != 0 || timeoutMs == 0) // bytes, or an error the read reports
            return waiting != 0;
        if (!FEvents) {
            sp_event_set* set = nullptr;
            if (sp_new_event_set(&set) != SP_OK)
                return true; // cannot wait: the caller polls
            FEvents.reset(set);
            // On failure the set is dropped again. Kept, it would pass the test above at the next
            // call and be waited on without the port's events in it.
            if (sp_add_port_events(set, FPort,
                                   static_cast<sp_event>(SP_EVENT_RX_READY | SP_EVENT_ERROR)) !=
                SP_OK) {
                FEvents.reset();
                return true;
            }
        }
        // A zero time-out would wait for ever; the caller's time-out is at least 1 ms here.
        if (sp_wait(FEvents.get(), timeoutMs) != SP_OK)
            return true;
        // sp_wait answers SP_OK for a time-out as well as for an event, so the queue itself
        // decides.
        return sp_input_waiting(FPort) != 0;
    }

    // Blocks until the driver has taken all the bytes or the time-out for this size at the current
    // settings runs out.
    bool Write(const uint8_t* data, uint32_t size, uint32_t& bytesWritten) override {
        bytesWritten = 0;
        if (size == 0)
            return true;
        // A full driver queue takes the rest as the line drains it: wait that long.
        const int result =
            sp_blocking_write(FPort, data, size, TerminalPort::WriteTimeoutMillis(FDcb, size));
        if (result < 0)
            return check(static_cast<sp_return>(result));
        bytesWritten = static_cast<uint32_t>(result);
        // A short count means that time ran out. bytesWritten still tells how much went out: 4 of
        // 10 bytes fail with ETIMEDOUT and "(4 of 10 bytes written)", and the caller can go on
        // from there.
        if (bytesWritten < size)
            return Fail(ETIMEDOUT, OsErrorText(ETIMEDOUT) + " (" + std::to_string(bytesWritten) +
                                       " of " + std::to_string(size) + " bytes written)");
        return true;
    }

    bool Close() override {
        // Closing a port that is not open counts as success, so Close may be called twice.
        if (!FOpen)
            return true;
        if (FClaimed)
            ReleaseTerminal(static_cast<int>(NativeHandle()));
        if (!check(sp_close(FPort)))
            return false;
        FOpen = false;
        return true;
    }

    // On Unix the library stores the file descriptor as an int through the pointer. If it refuses,
    // fd keeps its -1.
    intptr_t NativeHandle() const override {
        int fd = -1;
        sp_get_port_handle(FPort, &fd);
        return fd;
    }

    // Opens, then claims. When the claim fails FOpen is already set and FClaimed is not, so the
    // destructor closes the device without releasing a claim it does not hold.
    bool OpenNow(OsError& error) {
        sp_return result = sp_open(FPort, SP_MODE_READ_WRITE);
        if (result != SP_OK) {
            error = errorOf(result);
            return false;
        }
        FOpen = true;
        // libserialport opens the device shared: claim it as the terminals are.
        if (!ClaimTerminal(static_cast<int>(NativeHandle()), error))
            return false;
        FClaimed = true;
        return true;
    }

private:
    // Library results of zero or more are success, including byte counts; negative ones are
    // translated and recorded through Fail.
    bool check(sp_return result) {
        if (result >= 0)
            return true;
        OsError error = errorOf(result);
        return Fail(error.code, error.text);
    }

    // The modem-line calls: a driver without the lines answers ENOTTY or EINVAL.
    bool checkLine(sp_return result) {
        if (result >= 0)
            return true;
        if (result != SP_ERR_FAIL) // the library's own refusal says nothing of the device
            return check(result);
        OsError error = errorOf(result);
        return FailLineCall(error.code, error.text);
    }

    // Lets the unique_ptr free the C object on reset and when the port is destroyed.
    struct FreeEventSet {
        void operator()(sp_event_set* set) const { sp_free_event_set(set); }
    };

    // Owned from construction on; the destructor frees it.
    sp_port* FPort;
    bool FOpen = false;
    bool FClaimed = false;                               // this program has the device to itself
    Dcb FDcb{};                                          // fields libserialport does not keep
    std::unique_ptr<sp_event_set, FreeEventSet> FEvents; // made at the first wait
};

} // namespace

// Turns \\.\COMn, in upper or lower case, into the device one lower: \\.\COM3 becomes /dev/ttyS2.
// The whole name must match, so a plain COM3, a Linux path and number 0 come back unchanged.
std::string DevicePortProvider::DevicePath(const std::string& name) {
    static const std::regex com(R"(\\\\\.\\COM([0-9]+))", std::regex::icase);
    std::smatch match;
    if (std::regex_match(name, match, com)) {
        int number = std::stoi(match[1]);
        if (number >= 1)
            return "/dev/ttyS" + std::to_string(number - 1);
    }
    return name;
}

// Tries the library by name, then by a link's target, and last a plain terminal. A null result
// goes with a filled-in error.
std::unique_ptr<ComPort> DevicePortProvider::Open(const std::string& name, OsError& error) {
    const std::string path = DevicePath(name);
    sp_port* port = nullptr;
    sp_return result = sp_get_port_by_name(path.c_str(), &port);
    if (result == SP_ERR_ARG) {
        // libserialport knows only the devices it finds in sysfs by that name:
        // try a link's target, and otherwise take the path as a plain terminal
        // (a pseudo-terminal; a missing file is reported as such).
        std::error_code ec;
        const std::filesystem::path target = std::filesystem::canonical(path, ec);
        // A target equal to the path would only repeat the lookup that has just failed. A link to
        // /dev/ttyUSB0 is looked up under that name, and result then holds the second answer.
        if (!ec && target != path)
            result = sp_get_port_by_name(target.c_str(), &port);
        if (result == SP_ERR_ARG)
            return TerminalPort::Open(path, error);
    }
    if (result != SP_OK) {
        // Only SP_ERR_FAIL has an errno behind it; other results are reported as no such file.
        error = result == SP_ERR_FAIL ? errorOf(result) : OsError{ENOENT, OsErrorText(ENOENT)};
        return nullptr;
    }
    // The device owns the port from here, so a failed OpenNow frees it on return.
    auto device = std::make_unique<DevicePort>(port);
    if (!device->OpenNow(error))
        return nullptr;
    return device;
}

// Names the ports the library finds beyond the four standard ones. If listing fails the result is
// empty, with no error reported.
std::vector<std::string> DevicePortProvider::ExtraPortNames() {
    std::vector<std::string> names;
    sp_port** list = nullptr;
    if (sp_list_ports(&list) != SP_OK)
        return names;
    for (sp_port** p = list; *p; ++p) {
        std::string name = sp_get_port_name(*p);
        // The four standard names already stand for /dev/ttyS0..3.
        if (name == "/dev/ttyS0" || name == "/dev/ttyS1" || name == "/dev/ttyS2" ||
            name == "/dev/ttyS3")
            continue;
        // The names are copied, because the library's strings go with the list when it is freed.
        names.push_back(name);
    }
    sp_free_port_list(list);
    return names;
}

// The default for providers that cannot describe a port: an empty text.
std::string PortProvider::PortIdentity(const std::string&) {
    return {};
}

// Builds a readable description from what the library knows, without opening the device. Missing
// pieces are left out along with their separators; a port that is not found gives an empty text.
std::string DevicePortProvider::PortIdentity(const std::string& name) {
    const std::string path = DevicePath(name);
    sp_port* port = nullptr;
    if (sp_get_port_by_name(path.c_str(), &port) != SP_OK)
        return {};
    // The library returns null for a detail it does not have, and a std::string must not be built
    // from null.
    auto text = [](const char* value) { return std::string(value ? value : ""); };
    std::vector<std::string> parts;
    // A native port's description is only its device name.
    const std::string description = text(sp_get_port_description(port));
    if (!description.empty() && description != std::filesystem::path(path).filename().string())
        parts.push_back(description);
    if (sp_get_port_transport(port) == SP_TRANSPORT_USB) {
        // Maker M, product P and serial 7 give "USB: M P, serial number 7". With the serial alone
        // it reads "USB: serial number 7".
        std::string usb;
        for (const std::string& word :
             {text(sp_get_port_usb_manufacturer(port)), text(sp_get_port_usb_product(port))})
            if (!word.empty())
                usb += (usb.empty() ? "" : " ") + word;
        const std::string serial = text(sp_get_port_usb_serial(port));
        if (!serial.empty())
            usb += (usb.empty() ? "" : ", ") + std::string("serial number ") + serial;
        if (!usb.empty())
            parts.push_back("USB: " + usb);
    }
    sp_free_port(port);
    std::string identity;
    for (const std::string& part : parts)
        identity += (identity.empty() ? "" : "; ") + part;
    return identity;
}

// The reference is good only while that provider lives. Replacing it can destroy the object, so
// ask again instead of keeping the reference.
PortProvider& Ports() {
    return *providerSlot();
}

// Null puts the default provider for real devices back.
void SetPortProvider(std::shared_ptr<PortProvider> provider) {
    providerSlot() = provider ? std::move(provider) : std::make_shared<DevicePortProvider>();
}

} // namespace platform
