// The picture of a graph window's channel button: the channel number on its
// colour while the channel is shown, a hollow struck-out frame while hidden.
#pragma once
#include <QColor>
#include <QIcon>

QIcon ChannelIcon(int channel, const QColor& color);
