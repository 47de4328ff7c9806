/*
 * Synthesizes a mono 16-bit sine tone at 44.1 kHz in memory and streams it to the default audio
 * output through a QAudioSink. Where there is no device, the format is not supported or the sink
 * fails to start, the application beep sounds instead. Each call makes its own buffer and sink,
 * both children of the player. A single-shot timer stops them and schedules their deletion once
 * the tone's length plus a one-second margin has passed.
 */
#include "ui/tone_player.h"

#include <QApplication>
#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QBuffer>
#include <QMediaDevices>
#include <QTimer>
#include <cmath>
#include <numbers>

namespace {

constexpr int kSampleRate = 44100;
constexpr double kAmplitude = 0.3 * 32767;
constexpr int kFadeSamples = 441;  // 10 ms: no click at either end
constexpr int kDrainMarginMs = 1000;

QByteArray sine(int frequencyHz, int durationMs) {
    // Integer arithmetic: for example 250 ms gives 44100 * 250 / 1000 = 11025 samples, so 22050
    // bytes.
    const int samples = kSampleRate * durationMs / 1000;
    QByteArray bytes(samples * static_cast<int>(sizeof(qint16)), Qt::Uninitialized);
    auto* out = reinterpret_cast<qint16*>(bytes.data());
    for (int i = 0; i < samples; ++i) {
        // The gain rises linearly over the first 441 samples and falls over the last 441: it is 0
        // at i = 0 and on the final sample. A tone shorter than 882 samples never reaches full
        // gain.
        const double fade =
            std::min({1.0, double(i) / kFadeSamples, double(samples - 1 - i) / kFadeSamples});
        const double phase = 2.0 * std::numbers::pi * frequencyHz * i / kSampleRate;
        // kAmplitude is 30% of full scale, so the rounded value always fits in a qint16.
        out[i] = static_cast<qint16>(std::lround(kAmplitude * fade * std::sin(phase)));
    }
    return bytes;
}

}  // namespace

void TonePlayer::play(int frequencyHz, int durationMs) {
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    QAudioFormat format;
    format.setSampleRate(kSampleRate);
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Int16);
    if (device.isNull() || !device.isFormatSupported(format)) {
        QApplication::beep();
        return;
    }
    auto* buffer = new QBuffer(this);
    buffer->setData(sine(frequencyHz, durationMs));
    buffer->open(QIODevice::ReadOnly);
    auto* sink = new QAudioSink(device, format, this);
    // The sink reports idle once it has read the tone, before the sound card has played it:
    // it lives for the tone's length and a margin instead.
    const auto finish = [sink, buffer] {
        sink->stop();
        sink->deleteLater();
        buffer->deleteLater();
    };
    // The sink is the timer's context object, so the lambda only runs while the sink exists. If
    // start fails, the sink and buffer are still released here.
    QTimer::singleShot(durationMs + kDrainMarginMs, sink, finish);
    sink->start(buffer);
    if (sink->error() != QAudio::NoError) {
        QApplication::beep();
    }
}
