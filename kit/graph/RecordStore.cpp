#include "RecordStore.h"

#include "ChannelPalette.h"
#include "Exception.h"

#include <algorithm>
#include <climits>

TOrvTape::TOrvTape(QObject* owner, int /*unused*/, unsigned records)
    : QObject(owner), FNumRecords(records) {
    // A fresh array's range is the single index 0, so this creates channel 0.
    Touch(0);
}

GraphChannel& TOrvTape::Touch(int32_t channel) {
    const bool hadAny = FChannels.Count() > 0;
    const int32_t low = FChannels.Low();
    const int32_t high = FChannels.High();
    FChannels[channel];
    // Channels that come into the range here start in their palette colour.
    for (int32_t ch = FChannels.Low(); ch <= FChannels.High(); ++ch)
        if (!hadAny || ch < low || ch > high)
            FChannels[ch].PlotColor = ChannelPaletteColor(ch);
    return FChannels[channel];
}

void TOrvTape::SetNumChannels(int n) {
    FChannels.Reserve(n);
}

void TOrvTape::SetNumRecords(unsigned n) {
    for (int ch = FChannels.Low(); ch <= FChannels.High(); ++ch)
        FChannels[ch].Data.Reserve(static_cast<int32_t>(std::min<unsigned>(n, INT32_MAX)));
    if (FRecordsUsed > n)
        SetRecordsUsed(n);
    FNumRecords = n;
}

void TOrvTape::SetRecordsUsed(unsigned n) {
    if (n > FNumRecords)
        throw Exception("Orvex TOrvTape::SetRecordsUsed -- exceeds NumRecords");
    FRecordsUsed = n;
}

void TOrvTape::SetThisRecord(unsigned n) {
    if (FWrap) {
        // A ring without slots has only record 0.
        FThisRecord = FNumRecords == 0 ? 0 : n % FNumRecords;
        return;
    }
    if (n >= FNumRecords)
        throw Exception("Orvex TOrvTape::SetThisRecord -- exceeds NumRecords");
    FThisRecord = n;
}

QColor TOrvTape::ThisPlotColor() {
    return Touch(int32_t(FThisChannel)).PlotColor;
}
QColor TOrvTape::PlotColorOf(int channel) const {
    const bool made =
        FChannels.Count() > 0 && channel >= FChannels.Low() && channel <= FChannels.High();
    return made ? FChannels.At(channel).PlotColor : ChannelPaletteColor(channel);
}
void TOrvTape::SetThisPlotColor(const QColor& color) {
    Touch(int32_t(FThisChannel)).PlotColor = color;
}
bool TOrvTape::ThisChannelEnabled() {
    return Touch(int32_t(FThisChannel)).Enabled;
}
void TOrvTape::SetThisChannelEnabled(bool enabled) {
    Touch(int32_t(FThisChannel)).Enabled = enabled;
}

void TOrvTape::DataPoint(const QColor& color, long value) {
    if (FChannels.Count() == 0)
        return;
    for (int ch = FChannels.Low(); ch <= FChannels.High(); ++ch) {
        if (FChannels[ch].PlotColor.rgb() == color.rgb()) {
            DataPointCh(static_cast<unsigned>(ch), value);
            return;
        }
    }
}

void TOrvTape::DataPointCh(unsigned channel, long value) {
    if (FNumRecords == 0)
        throw Exception("Orvex TOrvTape::DataPointCh -- NumRecords is 0, no room for data");
    FThisChannel = channel;
    const int32_t stored = static_cast<int32_t>(value);
    GraphChannel& record = Touch(static_cast<int32_t>(channel));
    if (!record.HasReadings) {
        // The records before its first reading hold none, and so do those that
        // growth adds later (the ring's start once it has wrapped).
        record.Data.SetBlank(NoValue);
        record.Data.Fill(NoValue);
        record.Extent.Reset();
        record.HasReadings = true;
    }
    record.Enabled = true;
    if (record.WrittenThisRecord) {
        const unsigned next = FThisRecord + 1;
        if (FRecordsUsed < next)
            SetRecordsUsed(next);
        SetThisRecord(next);
        for (int ch = FChannels.Low(); ch <= FChannels.High(); ++ch) {
            GraphChannel& other = FChannels[ch];
            other.WrittenThisRecord = false;
            // Until it is read in the new record, a channel holds no value there
            // (not the one of the ring's previous lap).
            if (ch != static_cast<int32_t>(channel) && (other.Enabled || other.Data.Count() > 0))
                Store(other, NoValue);
        }
    }
    Store(record, stored);
    record.WrittenThisRecord = true;
}

void TOrvTape::Store(GraphChannel& record, int32_t value) {
    const auto index = static_cast<int32_t>(FThisRecord);
    int32_t& slot = record.Data[index];
    const int32_t previous = slot;
    slot = value;
    record.Extent.Stored(record.Data, index, previous);
}
