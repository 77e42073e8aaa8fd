#include "StoreFilling.h"

#include "MeasurementReader.h"
#include "RecordStore.h"

#include <algorithm>
#include <climits>
#include <span>
#include <vector>

void FillStore(TOrvTape& store, const Measurements& data,
               const std::function<void(std::size_t line)>& afterLine) {
    const std::size_t lines = data.RowCount();
    const auto records = int32_t(std::min<std::size_t>(lines, INT32_MAX));
    const int channels = data.ChannelCount();
    store.SetNumRecords(unsigned(records));
    store.SetThisChannel(0);
    store.SetThisRecord(0);
    if (records == 0) {
        for (std::size_t i = 0; i < lines; ++i)
            if (afterLine)
                afterLine(i);
        return;
    }

    // The rows go straight into the channels' slots: a value stored one at a
    // time would keep the live ring's extremes and advance its record, which
    // nobody looks at until the whole file is in. One growth for all channels.
    store.SetNumChannels(channels);
    auto& array = store.Channels();
    // Each column's first slot, or none for a column that holds no channel.
    // Only the channels with a column get slots: one that a file names alone
    // (Channels=1000) leaves the channels below it without memory.
    std::vector<int32_t*> firstSlot(data.MostColumns(), nullptr);
    std::vector<bool> held(std::size_t(channels), false);
    for (std::size_t column = 0; column < firstSlot.size(); ++column) {
        const int ch = data.ChannelOfColumn(column);
        if (ch < 0 || ch >= channels)
            continue;
        OffsetArray<int32_t>& values = array[ch].Data;
        values.Reserve(records);
        values.SetBlank(NoValue); // a row without this column held no reading
        values.Fill(NoValue);
        (void)values[0];
        (void)values[records - 1];
        firstSlot[column] = &values[0];
        held[std::size_t(ch)] = true;
    }
    std::vector<bool> hasValue(std::size_t(channels), false);
    for (std::size_t i = 0; i < std::size_t(records); ++i) {
        const std::span<const int32_t> row = data.Row(i);
        for (std::size_t k = 0; k < row.size(); ++k) {
            const int32_t value = row[k];
            if (k >= firstSlot.size() || !firstSlot[k])
                continue;
            firstSlot[k][i] = value;
            if (value != NoValue)
                hasValue[std::size_t(data.ChannelOfColumn(k))] = true;
        }
        if (afterLine)
            afterLine(i);
    }

    for (int ch = 0; ch < channels; ++ch) {
        GraphChannel& channel = array[ch];
        // A file that names its channels shows them and no others. By
        // position, a channel 0 without a value was hidden when the file was
        // saved; every other column keeps its channel shown, so a save writes
        // it again.
        channel.Enabled = data.Settings.Channels ? held[std::size_t(ch)] : ch != 0 || hasValue[0];
        channel.WrittenThisRecord = true;
        channel.HasReadings = held[std::size_t(ch)]; // the others get slots at a first reading
        channel.Extent.Reset();
    }
    // Where storing the rows one by one would have left the record and channel.
    const std::span<const int32_t> last = data.Row(std::size_t(records) - 1);
    int lastChannel = 0;
    for (std::size_t k = 0; k < last.size(); ++k)
        lastChannel = std::max(lastChannel, data.ChannelOfColumn(k));
    store.SetThisChannel(unsigned(lastChannel));
    store.SetThisRecord(unsigned(records - 1));
    store.SetRecordsUsed(unsigned(records - 1));
}
