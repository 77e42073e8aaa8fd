// A measurement file's rows put into a graph's record store in bulk.
#pragma once
#include <cstddef>
#include <functional>

class TOrvTape;
struct Measurements;

// Fills a store with the rows: line i becomes record i, the column of channel
// k channel k, in bulk. Every channel with a column is enabled except a
// channel 0 without a single value (it was hidden when the file was saved).
// afterLine runs after each line with its index.
void FillStore(TOrvTape& store, const Measurements& data,
               const std::function<void(std::size_t line)>& afterLine = {});
