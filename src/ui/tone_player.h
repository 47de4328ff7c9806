#pragma once

#include <QObject>

// Plays a sine tone on the default audio output; where there is none (no sound card, a
// virtual display) the desktop's beep sounds instead.
class TonePlayer final : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    void play(int frequencyHz, int durationMs);
};
