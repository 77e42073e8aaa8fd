// What a link tells through its signals, kept for a test to read: a view's
// whole knowledge of the link besides its public fields.
#pragma once
#include "SerialLink.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>

struct LinkEvents {
    QStringList texts;    // state and status texts, each once, in the order first set
    QStringList problems; // what the user had to see
    QStringList devicesLost;
    QStringList received; // each read's display text
    QList<uint32_t> bauds;
    QList<int> portIndexes;
    QList<int> loaderSent; // LoaderSent at each change of the loader's lines
    int idle = 0;
    int monitorReady = 0;
    int firmwareStarted = 0;
    int applicationEntered = 0;
    int applicationLeft = 0;
    int running = 0;

    void Watch(TSerialLink& link) {
        auto note = [this](const QString& text) {
            if (!texts.contains(text))
                texts << text;
        };
        QObject::connect(&link, &TSerialLink::StateTextChanged, &link, note);
        QObject::connect(&link, &TSerialLink::StatusTextChanged, &link, note);
        QObject::connect(&link, &TSerialLink::Problem, &link,
                         [this](const QString& text) { problems << text; });
        QObject::connect(&link, &TSerialLink::DeviceLost, &link,
                         [this](const QString& line) { devicesLost << line; });
        QObject::connect(&link, &TSerialLink::Received, &link,
                         [this](const QString& display) { received << display; });
        QObject::connect(&link, &TSerialLink::BaudRead, &link,
                         [this](uint32_t baud) { bauds << baud; });
        QObject::connect(&link, &TSerialLink::PortIndexChanged, &link,
                         [this](int index) { portIndexes << index; });
        QObject::connect(&link, &TSerialLink::LoaderLinesChanged, &link,
                         [this, &link] { loaderSent << link.LoaderSent; });
        QObject::connect(&link, &TSerialLink::Idle, &link, [this] { ++idle; });
        QObject::connect(&link, &TSerialLink::MonitorReady, &link, [this] { ++monitorReady; });
        QObject::connect(&link, &TSerialLink::FirmwareStarted, &link,
                         [this] { ++firmwareStarted; });
        QObject::connect(&link, &TSerialLink::ApplicationModeEntered, &link,
                         [this] { ++applicationEntered; });
        QObject::connect(&link, &TSerialLink::ApplicationModeLeft, &link,
                         [this] { ++applicationLeft; });
        QObject::connect(&link, &TSerialLink::Running, &link, [this] { ++running; });
    }
};
