// One channel of a graph's record store as a record in time order, in codes:
// what the analysis works on. The store is a ring, so once it has wrapped the
// oldest value sits just after the record being filled. Slots that hold no
// reading (NoValue: the channel was not read in that record) are no samples.
#pragma once
#include <vector>

class TOrvTape;

// The slots of the channel's values, oldest first.
std::vector<unsigned> TimeOrderedSlots(const TOrvTape& store, int channel);

// The channel's values, oldest first, divided by its sub-LSB scale; empty
// when the channel holds none.
std::vector<double> TimeOrderedValues(const TOrvTape& store, int channel);

// Channels that hold values, in ascending order.
std::vector<int> ChannelsWithValues(const TOrvTape& store);
