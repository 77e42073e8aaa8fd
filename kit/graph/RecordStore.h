// The record store of one graph: a ring of NumRecords records, each holding one
// value per channel, written like an endless recording tape.
#pragma once
#include "GraphChannel.h"

#include <QObject>

#include <cstdint>

class TOrvTape : public QObject {
public:
    // The first integer is not used; records is the ring length (no storage is reserved yet).
    TOrvTape(QObject* owner, int unused, unsigned records);

    int NumChannels() const { return FChannels.Count(); }
    // Reserves channel records without adding them to the range.
    void SetNumChannels(int n);

    unsigned NumRecords() const { return FNumRecords; }
    void SetNumRecords(unsigned n);
    unsigned RecordsUsed() const { return FRecordsUsed; }
    void SetRecordsUsed(unsigned n);
    unsigned ThisChannel() const { return FThisChannel; }
    void SetThisChannel(unsigned n) { FThisChannel = n; }
    unsigned ThisRecord() const { return FThisRecord; }
    void SetThisRecord(unsigned n);
    QColor ThisPlotColor();
    // A channel's colour without making the channel: one not made yet shows
    // the colour it will start in.
    QColor PlotColorOf(int channel) const;
    void SetThisPlotColor(const QColor& color);
    bool ThisChannelEnabled();
    void SetThisChannelEnabled(bool enabled);
    bool Wrap() const { return FWrap; }
    void SetWrap(bool wrap) { FWrap = wrap; }

    // The channel records by channel number; touching an index creates it.
    OffsetArray<GraphChannel>& Channels() { return FChannels; }
    const OffsetArray<GraphChannel>& Channels() const { return FChannels; }

    // Stores the value in the first channel (ascending) with that colour, if any.
    void DataPoint(const QColor& color, long value);
    // Stores one value for one channel, starting the next record when the
    // channel has already written the current one.
    void DataPointCh(unsigned channel, long value);

private:
    // Writes the channel's slot of the current record.
    void Store(GraphChannel& record, int32_t value);
    // The channel record, created with its palette colour when it is new.
    GraphChannel& Touch(int32_t channel);

    unsigned FNumRecords;
    unsigned FRecordsUsed = 0;
    unsigned FThisChannel = 0;
    unsigned FThisRecord = 0;
    OffsetArray<GraphChannel> FChannels;
    bool FWrap = true;
};
