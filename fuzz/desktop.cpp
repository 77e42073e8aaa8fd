// The menu files read back: a desktop entry's item, and the Program Manager
// command strings that make them.
#include "FuzzInput.h"
#include "ProgMan.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes = fuzz::Bytes(data, size);
    (void)platform::ParseDesktopItem(bytes);
    if (const auto commands = platform::ParseDdeMacro(QString::fromLatin1(bytes)))
        for (const platform::DdeCommand& command : *commands)
            fuzz::Check(!command.name.isEmpty(), "a command has a name");
    return 0;
}
