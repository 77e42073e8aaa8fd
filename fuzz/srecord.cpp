// The firmware file as the loader and the monitor read it: the bytes split
// into lines, each line read as an S-record.
#include "FuzzInput.h"
#include "SRecord.h"
#include "TextLines.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    for (const std::string& line : platform::SplitLines(fuzz::View(data, size))) {
        fuzz::Check(line.find_first_of("\r\n") == std::string::npos, "a line holds no line end");
        const std::optional<platform::SRecord> record = platform::ParseSRecord(line);
        if (!record || !record->checksumOk)
            continue;
        // Written out again, a record reads back as itself.
        const std::optional<platform::SRecord> again = platform::ParseSRecord(
            platform::FormatSRecord(record->type, record->address, record->data));
        fuzz::Check(again && again->checksumOk && again->type == record->type &&
                        again->address == record->address && again->data == record->data,
                    "an S-record reads back as itself");
    }
    return 0;
}
