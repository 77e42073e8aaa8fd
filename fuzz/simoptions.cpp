// The text after --simulate=.
#include "BenchOptions.h"
#include "FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    sim::BenchOptions options;
    std::string error;
    const bool ok = sim::ParseBenchOptions(std::string(fuzz::View(data, size)), options, error);
    // This holds both ways: a refusal must set a reason, and an accepted text must leave it empty.
    fuzz::Check(ok == error.empty(), "a refusal names its reason");
    // The port is checked for accepted options only; after a refusal nothing is expected of them.
    if (ok)
        fuzz::Check(options.modulePort >= 1, "the module sits on a COM port");
    (void)sim::ComPortNumber(std::string(fuzz::View(data, size)));
    return 0;
}
