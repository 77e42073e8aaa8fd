// The measurement-file reader: title, settings, separators and fields, then
// the rows filled into a graph's record store as a loaded file is.
#include "FuzzInput.h"
#include "MeasurementFile.h"
#include "RecordStore.h"

#include <QBuffer>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QByteArray bytes = fuzz::Bytes(data, size);
    const MeasurementRead read = ParseMeasurements(QByteArrayView(bytes));
    QBuffer buffer(&bytes);
    const MeasurementRead fromDevice = ParseMeasurements(buffer);
    fuzz::Check(read.Error == fromDevice.Error && read.Data.Values == fromDevice.Data.Values &&
                    read.Data.Ends == fromDevice.Data.Ends,
                "a device reads as the same bytes in memory");
    if (!read.Error.isEmpty())
        return 0;
    std::size_t previous = 0;
    for (const std::size_t end : read.Data.Ends) {
        fuzz::Check(previous <= end && end <= read.Data.Values.size(), "rows lie in the values");
        previous = end;
    }
    TOrvTape store(nullptr, 0, 64);
    FillStore(store, read.Data);
    fuzz::Check(store.NumRecords() == read.Data.RowCount(), "one record slot per row");
    return 0;
}
