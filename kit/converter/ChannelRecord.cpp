/*
 * Reads a record store without changing it and turns a channel's ring of slots into a list in time
 * order. TimeOrderedSlots alone decides the order, and TimeOrderedValues follows it, so the two
 * results match index by index while the store stays unchanged. Empty slots are dropped, so
 * neighbours in a result may be more than one record apart.
 */
#include "ChannelRecord.h"

#include "RecordStore.h"

namespace {

// The bounds are tested before At, because the wrapped walk counts to the store's record number,
// which the channel's own array need not cover.
bool HoldsValue(const OffsetArray<int32_t>& data, int slot) {
    return slot >= data.Low() && slot <= data.High() && data.At(slot) != NoValue;
}

} // namespace

std::vector<int> ChannelsWithValues(const TOrvTape& store) {
    std::vector<int> channels;
    const auto& all = store.Channels();
    if (all.Count() == 0)
        return channels;
    for (int c = all.Low(); c <= all.High(); ++c) {
        const auto& data = all.At(c).Data;
        for (int slot = data.Low(); data.Count() > 0 && slot <= data.High(); ++slot)
            if (data.At(slot) != NoValue) {
                channels.push_back(c);
                break;
            }
    }
    return channels;
}

std::vector<unsigned> TimeOrderedSlots(const TOrvTape& store, int channel) {
    std::vector<unsigned> order;
    const auto& all = store.Channels();
    if (all.Count() == 0 || channel < all.Low() || channel > all.High())
        return order;
    const GraphChannel& c = all.At(channel);
    const auto& data = c.Data;
    if (data.Count() == 0)
        return order;
    const unsigned records = store.NumRecords();
    if (store.Wrap() && records > 0 && store.RecordsUsed() >= records) {
        // The record being filled is the newest once this channel has written
        // it; until then its slot still holds the oldest value.
        const unsigned start =
            c.WrittenThisRecord ? (store.ThisRecord() + 1) % records : store.ThisRecord();
        order.reserve(records);
        // With 4 records and record 1 being filled, the order is 2, 3, 0, 1 once the channel has
        // written it, and 1, 2, 3, 0 before.
        for (unsigned i = 0; i < records; ++i) {
            const unsigned slot = (start + i) % records;
            if (HoldsValue(data, int(slot)))
                order.push_back(slot);
        }
        return order;
    }
    order.reserve(std::size_t(data.Count()));
    for (int slot = data.Low(); slot <= data.High(); ++slot)
        if (HoldsValue(data, slot))
            order.push_back(unsigned(slot));
    return order;
}

std::vector<double> TimeOrderedValues(const TOrvTape& store, int channel) {
    const std::vector<unsigned> order = TimeOrderedSlots(store, channel);
    std::vector<double> values;
    values.reserve(order.size());
    // An unknown channel also ends here, before At is asked for it.
    if (order.empty())
        return values;
    const GraphChannel& c = store.Channels().At(channel);
    for (unsigned slot : order)
        values.push_back(c.Data.At(int(slot)) / c.SubLsbScale);
    return values;
}
