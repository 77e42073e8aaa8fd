// A measurement file's rows put into a graph's record store in bulk.
#pragma once
#include <cstddef>
#include <functional>

class TOrvTape;
struct Measurements;

// Fills a store with the rows: line i becomes record i, each column the
// channel it holds, in bulk. A file that names its channels shows them and
// no others; by position (column k is channel k) every channel with a column
// is shown except a channel 0 without a single value (it was hidden when the
// file was saved).
// afterLine runs after each line with its index.
void FillStore(TOrvTape& store, const Measurements& data,
               const std::function<void(std::size_t line)>& afterLine = {});
