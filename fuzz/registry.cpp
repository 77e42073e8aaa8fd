// A registry key's values file, and the same values written back.
#include "FuzzInput.h"
#include "Registry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The raw bytes need not be well formed, so the comparison starts from the values parsed out
    // of them, not from the text.
    const platform::RegistryValues values = platform::ParseRegistryValues(fuzz::Bytes(data, size));
    const platform::RegistryValues again =
        platform::ParseRegistryValues(platform::FormatRegistryValues(values));
    // Equal sizes together with the lookups below show that no value was lost and none was added.
    fuzz::Check(again.size() == values.size(), "written values read back, all of them");
    for (const auto& [upper, value] : values) {
        fuzz::Check(upper == value.name.toUpper(), "values are kept by their upper-case name");
        const auto it = again.find(upper);
        fuzz::Check(it != again.end() && it->second.name == value.name &&
                        it->second.data == value.data,
                    "a written value reads back as itself");
    }
    return 0;
}
