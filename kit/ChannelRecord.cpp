/*
 * Reads channels out of the record store: which of them hold values, and one channel's values from
 * oldest to newest, in LSBs. Slots marked NoValue are left out, so a position in the result need
 * not match a slot number.
 */
#include "ChannelRecord.h"

#include "RecordStore.h"

std::vector<int> ChannelsWithValues(const TOrvTape& store) {
    std::vector<int> channels;
    const auto& all = store.Channels();
    if (all.Count() == 0)
        return channels;
    for (int c = all.Low(); c <= all.High(); ++c) {
        const auto& data = all.At(c).Data;
        // The Count test keeps an empty channel's limits from being used.
        for (int r = data.Low(); data.Count() > 0 && r <= data.High(); ++r) {
            if (data.At(r) != NoValue) {
                channels.push_back(c);
                break;
            }
        }
    }
    return channels;
}

std::vector<double> TimeOrderedValues(const TOrvTape& store, int channel) {
    std::vector<double> values;
    const auto& all = store.Channels();
    if (all.Count() == 0 || channel < all.Low() || channel > all.High())
        return values;
    const GraphChannel& c = all.At(channel);
    const auto& data = c.Data;
    if (data.Count() == 0)
        return values;
    const double scale = c.SubLsbScale;
    const unsigned records = store.NumRecords();
    if (store.Wrap() && records > 0 && store.RecordsUsed() >= records) {
        // The record being filled is the newest once this channel has written
        // it; until then its slot still holds the oldest value.
        const unsigned start =
            c.WrittenThisRecord ? (store.ThisRecord() + 1) % records : store.ThisRecord();
        values.reserve(records);
        // With 4 records and ThisRecord at 2, a channel already written is read from slots 3, 0,
        // 1, 2, one not yet written from 2, 3, 0, 1.
        for (unsigned i = 0; i < records; ++i) {
            const auto slot = int((start + i) % records);
            if (slot >= data.Low() && slot <= data.High() && data.At(slot) != NoValue)
                values.push_back(data.At(slot) / scale);
        }
        return values;
    }
    // Until the store has wrapped, slot order is time order.
    values.reserve(std::size_t(data.Count()));
    for (int slot = data.Low(); slot <= data.High(); ++slot)
        if (data.At(slot) != NoValue) // records in which the channel was not read
            values.push_back(data.At(slot) / scale);
    return values;
}
