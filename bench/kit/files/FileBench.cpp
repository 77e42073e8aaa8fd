// Saving and loading 100 000 records x 8 channels, loading a file of 1000
// columns x 100 records, and the memory a row of many empty fields costs. Each is measured in the
// same run as the least work it needs: a bare formatted write of the same text and a bare
// std::from_chars parse of the same file. The counters save_vs_bare and load_vs_bare are the ratios
// of the shortest runs: a save should stay at or below 1.2, a load at or below 2.
#include "MeasurementFile.h"
#include "RecordStore.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr unsigned Records = 100000;
constexpr int Channels = 8;

// Codes of a bipolar converter, four or five characters each.
int32_t Code(unsigned record, int channel) {
    return int32_t((record * 37 + unsigned(channel) * 911) % 4096) - 2048;
}

std::unique_ptr<TOrvTape> FullStore() {
    auto store = std::make_unique<TOrvTape>(nullptr, 1, Records);
    // Every channel first, so the ring is reserved for all of them at once.
    for (int ch = 0; ch < Channels; ++ch)
        store->Channels()[ch].Enabled = false;
    store->SetNumRecords(Records);
    for (unsigned r = 0; r < Records; ++r)
        for (int ch = 0; ch < Channels; ++ch)
            store->DataPointCh(unsigned(ch), Code(r, ch));
    return store;
}

MeasurementHeader Header() {
    MeasurementHeader header;
    header.Title = "Bench";
    header.MaxPossibleCode = 2047;
    header.MinPossibleCode = -2048;
    return header;
}

// The same text, formatted straight from a plain array into a large buffer,
// committed to disk like the save.
void BareWrite(const fs::path& file, const std::vector<int32_t>& values) {
    const int handle = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    std::string buffer = "; Bench\r\n;~ MaxPossibleCode=2047 MinPossibleCode=-2048\r\n";
    buffer.reserve(1 << 16);
    auto flush = [&] {
        benchmark::DoNotOptimize(::write(handle, buffer.data(), buffer.size()));
        buffer.clear();
    };
    char digits[16];
    for (unsigned r = 0; r < Records; ++r) {
        for (int ch = 0; ch < Channels; ++ch) {
            if (ch != 0)
                buffer += '\t';
            const auto end =
                std::to_chars(digits, digits + sizeof digits, values[r * Channels + ch]).ptr;
            buffer.append(digits, end);
        }
        buffer += "\r\n";
        if (buffer.size() >= (1 << 16) - 128)
            flush();
    }
    flush();
    ::fdatasync(handle);
    ::close(handle);
}

std::string ReadAll(const fs::path& file) {
    std::string text(fs::file_size(file), '\0');
    const int handle = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    benchmark::DoNotOptimize(::read(handle, text.data(), text.size()));
    ::close(handle);
    return text;
}

// Every number after the two comment lines, read with std::from_chars.
std::vector<int32_t> BareParse(const fs::path& file,
                               std::size_t count = std::size_t(Records) * Channels) {
    const std::string text = ReadAll(file);
    std::vector<int32_t> values;
    values.reserve(count);
    const char* at = text.data();
    const char* end = at + text.size();
    for (int line = 0; line < 2; ++line)
        at = std::find(at, end, '\n') + 1;
    while (at < end) {
        int32_t value = 0;
        const auto result = std::from_chars(at, end, value);
        values.push_back(value);
        at = result.ptr;
        while (at < end && (*at == '\t' || *at == ',' || *at == '\r' || *at == '\n'))
            ++at;
    }
    return values;
}

double Millis(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

void BM_SaveAndLoad(benchmark::State& state) {
    const fs::path folder =
        fs::temp_directory_path() / ("file_bench_" + std::to_string(::getpid()));
    fs::create_directories(folder);
    const auto store = FullStore();
    std::vector<int32_t> plain;
    for (unsigned r = 0; r < Records; ++r)
        for (int ch = 0; ch < Channels; ++ch)
            plain.push_back(Code(r, ch));
    const MeasurementHeader header = Header();
    // The shortest of the runs: on a shared machine the others carry waits for the processor.
    double save = 1e300, bareWrite = 1e300, load = 1e300, bareParse = 1e300;
    using Clock = std::chrono::steady_clock;
    for (auto _ : state) {
        auto t0 = Clock::now();
        if (SaveMeasurements(folder / "saved.TXT", *store, header).Failed())
            state.SkipWithError("the save failed");
        auto t1 = Clock::now();
        BareWrite(folder / "bare.TXT", plain);
        auto t2 = Clock::now();
        const MeasurementRead read = ReadMeasurementsFile(folder / "saved.TXT");
        TOrvTape loaded(nullptr, 1, 64);
        FillStore(loaded, read.Data);
        auto t3 = Clock::now();
        const std::vector<int32_t> parsed = BareParse(folder / "saved.TXT");
        auto t4 = Clock::now();
        if (loaded.NumRecords() != Records || parsed.size() != plain.size() ||
            loaded.Channels()[7].Data[int(Records) - 1] != plain.back())
            state.SkipWithError("the files do not hold the data");
        save = std::min(save, Millis(t1 - t0));
        bareWrite = std::min(bareWrite, Millis(t2 - t1));
        load = std::min(load, Millis(t3 - t2));
        bareParse = std::min(bareParse, Millis(t4 - t3));
    }
    state.counters["save_ms"] = save;
    state.counters["bare_write_ms"] = bareWrite;
    state.counters["load_ms"] = load;
    state.counters["bare_parse_ms"] = bareParse;
    state.counters["save_vs_bare"] = save / bareWrite;
    state.counters["load_vs_bare"] = load / bareParse;
    fs::remove_all(folder);
}
BENCHMARK(BM_SaveAndLoad)->Unit(benchmark::kMillisecond)->Iterations(20);

// A wide file: every line creates nothing new after the first, but the first
// creates 1000 channels one after the other.
void BM_LoadManyColumns(benchmark::State& state) {
    constexpr int columns = 1000;
    constexpr unsigned rows = 100;
    const fs::path folder =
        fs::temp_directory_path() / ("file_bench_wide_" + std::to_string(::getpid()));
    fs::create_directories(folder);
    const fs::path file = folder / "wide.CSV";
    {
        std::string text = "; Wide\r\n;~ MaxPossibleCode=2047 MinPossibleCode=-2048\r\n";
        for (unsigned r = 0; r < rows; ++r) {
            for (int ch = 0; ch < columns; ++ch) {
                if (ch != 0)
                    text += ',';
                text += std::to_string(Code(r, ch));
            }
            text += "\r\n";
        }
        const int handle = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        benchmark::DoNotOptimize(::write(handle, text.data(), text.size()));
        ::close(handle);
    }
    double load = 1e300, bareParse = 1e300;
    using Clock = std::chrono::steady_clock;
    for (auto _ : state) {
        auto t0 = Clock::now();
        const MeasurementRead read = ReadMeasurementsFile(file);
        TOrvTape loaded(nullptr, 1, 64);
        FillStore(loaded, read.Data);
        auto t1 = Clock::now();
        const std::vector<int32_t> parsed = BareParse(file, std::size_t(columns) * rows);
        auto t2 = Clock::now();
        if (loaded.NumChannels() != columns || parsed.size() != std::size_t(columns) * rows ||
            loaded.Channels()[columns - 1].Data[int(rows) - 1] != parsed.back())
            state.SkipWithError("the file does not hold the data");
        load = std::min(load, Millis(t1 - t0));
        bareParse = std::min(bareParse, Millis(t2 - t1));
    }
    state.counters["load_ms"] = load;
    state.counters["bare_parse_ms"] = bareParse;
    state.counters["load_vs_bare"] = load / bareParse;
    fs::remove_all(folder);
}
BENCHMARK(BM_LoadManyColumns)->Unit(benchmark::kMillisecond)->Iterations(20);

// The most resident memory a child process reaches doing `work`, above what
// it holds when it starts (the bench's own pages): each read on its own, so one
// cannot hide in the peak of another.
double PeakMiB(const std::function<void()>& work) {
    const auto peakKiB = [](const std::function<void()>& inChild) -> long {
        const pid_t child = ::fork();
        if (child == 0) {
            inChild();
            ::_exit(0);
        }
        int status = 0;
        rusage usage{};
        if (child < 0 || ::wait4(child, &status, 0, &usage) != child)
            return -1;
        return usage.ru_maxrss;
    };
    const long before = peakKiB([] {});
    const long peak = peakKiB(work);
    return before < 0 || peak < 0 ? -1.0 : double(peak - before) / 1024.0;
}

// A row of many empty fields against rows of numbers: memory per field as the graph window loads
// each (read and filled into a store). A row wider than the channels is refused where it stands, so
// it may cost no more per field than numbers do; it had cost about 100 bytes.
void BM_RowOfEmptyFieldsMemory(benchmark::State& state) {
    const std::size_t fields = std::size_t(state.range(0));
    const fs::path folder =
        fs::temp_directory_path() / ("file_bench_empty_" + std::to_string(::getpid()));
    fs::create_directories(folder);
    const fs::path empty = folder / "tabs.TXT";
    const fs::path numbers = folder / "numbers.TXT";
    // Bytes per field of numbers hardly depend on the count: a tenth will do.
    const std::size_t numberFields = fields / 10 / Channels * Channels;
    {
        std::string text = "; Tabs\r\n;~ MaxPossibleCode=4095 MinPossibleCode=0\r\n1\r\n";
        text.append(fields, '\t');
        text += "\r\n";
        std::ofstream(empty, std::ios::binary) << text;
        // Eight channels of four-digit codes: the common file.
        text = "; Numbers\r\n;~ MaxPossibleCode=4095 MinPossibleCode=0\r\n";
        for (std::size_t r = 0; r < numberFields / Channels; ++r) {
            for (int ch = 0; ch < Channels; ++ch)
                text += std::to_string(1000 + Code(unsigned(r), ch) % 1000) +
                        (ch + 1 < Channels ? "\t" : "\r\n");
        }
        std::ofstream(numbers, std::ios::binary) << text;
    }
    const auto load = [](const fs::path& file) {
        return [file] {
            const MeasurementRead read = ReadMeasurementsFile(file);
            TOrvTape loaded(nullptr, 1, 64);
            FillStore(loaded, read.Data);
            benchmark::DoNotOptimize(loaded.NumRecords());
        };
    };
    double emptyMiB = 0, numbersMiB = 0;
    for (auto _ : state) {
        emptyMiB = PeakMiB(load(empty));
        numbersMiB = PeakMiB(load(numbers));
    }
    if (ReadMeasurementsFile(empty).RefusedLine != 4)
        state.SkipWithError("the row of empty fields was not refused at its line");
    state.counters["empty_row_peak_mib"] = emptyMiB;
    state.counters["numbers_peak_mib"] = numbersMiB;
    state.counters["empty_bytes_per_field"] = emptyMiB * 1048576.0 / double(fields);
    state.counters["numbers_bytes_per_field"] = numbersMiB * 1048576.0 / double(numberFields);
    fs::remove_all(folder);
}
// 20 971 520 tabs: the 21 MB row that had peaked at 2.2 GB.
BENCHMARK(BM_RowOfEmptyFieldsMemory)->Arg(20971520)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

BENCHMARK_MAIN();
