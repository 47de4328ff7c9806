// How late a client station shows the server's newest frame. A headless server acquires on the
// simulated scan controller at the instrument's pace (--time-scale 1); a client window (the
// real widgets, offscreen) mirrors it at refresh interval 1. A third console on the server
// asks for every realtime frame: the server sends it in the same handler that accumulates the
// frame, so its arrival marks "the server accumulated frame k". The frame is recognised in the
// client's records by their realtime array. Latency: from that arrival to the client's view
// being asked to redraw with the record that carries frame k; and to the paint event of the
// plot that follows. The watching console shares this process's event loop with the client,
// so its own reading delays both ends alike (a few tens of microseconds per frame).

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "core/profile_store.h"
#include "fake_file_dialogs.h"
#include "network/client_stream.h"
#include "pump_events.h"
#include "scripted_prompter.h"
#include "shell/register_setup.h"
#include "ui/main_window.h"
#include "window/network/client_part.h"
#include "window/spectrum_window.h"
#include "window/window_ids.h"

namespace {

using namespace std::string_literals;
const std::string kPrompt = "KAVRO> \0"s;
int gFrames = 200;

void pumpFor(int ms) {
    pumpUntil([] { return false; }, ms);
}

quint16 freePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

class AnswerAll final : public Prompter {
public:
    PromptAnswer ask(const std::string& text, const std::string&, PromptButtons, PromptIcon,
                     PromptDefault) override {
        std::fprintf(stderr, "[box] %s\n", text.c_str());
        return PromptAnswer::Ok;
    }
};

// A text console that keeps asking for the next realtime frame and notes when each arrives.
struct FrameWatcher {
    struct Frame {
        qint64 atUs;
        std::vector<std::uint32_t> counts;
    };
    FrameWatcher(quint16 port, const FileStructure& structure, QElapsedTimer& clock)
        : structure_(structure), clock_(clock) {
        QObject::connect(&socket, &QTcpSocket::readyRead, [this] { onRead(); });
        socket.connectToHost(QHostAddress::LocalHost, port);
    }
    void send(const std::string& s) { socket.write(s.data(), static_cast<qint64>(s.size())); }
    void onRead() {
        const QByteArray b = socket.readAll();
        buffer_.append(b.constData(), static_cast<std::size_t>(b.size()));
        for (std::size_t end; (end = buffer_.find(kPrompt)) != std::string::npos;) {
            const std::string chunk = buffer_.substr(0, end);
            buffer_.erase(0, end + kPrompt.size());
            if (watching && chunk.size() > 1000) {
                CKavroSpectrum s;
                s.ReadFromFile(chunk, structure_);
                frames.push_back({clock_.nsecsElapsed() / 1000, s.counts});
                send("get_realtime\r\n");
            }
        }
    }
    QTcpSocket socket;
    std::vector<Frame> frames;
    bool watching = false;

private:
    std::string buffer_;
    const FileStructure& structure_;
    QElapsedTimer& clock_;
};

// The first paint of the plot after each record shown.
class PaintWatcher final : public QObject {
public:
    explicit PaintWatcher(QElapsedTimer& clock) : clock_(clock) {}
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) {
            paints.push_back(clock_.nsecsElapsed() / 1000);
        }
        return false;
    }
    std::vector<qint64> paints;

private:
    QElapsedTimer& clock_;
};

double percentile(std::vector<double> v, int p) {
    if (v.empty()) {
        return -1;
    }
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, v.size() * static_cast<std::size_t>(p) / 100)];
}

void BM_ClientMirrorLatency(benchmark::State& state) {
    QTemporaryDir dir;
    const quint16 port = freePort();
    QProcess server;
    server.start(KAVRO_PROGRAM, {"--headless", "--simulate=--time-scale 1", "--console-port",
                                 QString::number(port), "--settings-dir", dir.path() + "/s",
                                 "--base-dir", dir.path() + "/b"});
    QByteArray err;
    if (!server.waitForStarted() || !pumpUntil([&] {
            err += server.readAllStandardError();
            return err.contains("console server on port");
        })) {
        state.SkipWithError("the server station did not start");
        return;
    }

    MemoryProfileStore store;
    CRegistersetup setup(store, ProgramDirectories{dir.path().toStdString() + "/c",
                                                   dir.path().toStdString() + "/c/b", "bench"});
    setup.SetFailsafeDefaults();
    AnswerAll prompter;
    FakeFileDialogs dialogs;
    MainWindow view;
    WindowContext context;
    context.connectAtStart = "127.0.0.1:" + std::to_string(port);
    CSpectrumwnd client(setup, prompter, dialogs, view, context);
    view.attach(&client);
    view.resize(1200, 800);
    view.show();
    client.OnInitDialog();

    QElapsedTimer clock;
    clock.start();
    struct Shown {
        qint64 atUs;
        std::vector<std::uint32_t> realtime;
    };
    std::vector<Shown> shown;
    client.client().onRecordShown([&](const ReceivedRecord& r) {
        std::vector<std::uint32_t> realtime(r.channels);
        for (std::size_t i = 0; i < realtime.size(); ++i) {
            realtime[i] = static_cast<std::uint32_t>(r.realtime[i]);
        }
        shown.push_back({clock.nsecsElapsed() / 1000, std::move(realtime)});
    });
    PaintWatcher paints(clock);
    view.findChild<QWidget*>(QString::number(ctl::kPlotArea))->installEventFilter(&paints);

    FrameWatcher operatorConsole(port, setup.values().fileStructure, clock);
    FrameWatcher watcher(port, setup.values().fileStructure, clock);
    pumpUntil([&] { return operatorConsole.socket.state() == QAbstractSocket::ConnectedState; });
    pumpFor(400);  // the greeting
    operatorConsole.send("override\r\nstart 0\r\n");
    pumpUntil([&] { return watcher.socket.state() == QAbstractSocket::ConnectedState; });
    pumpFor(400);
    // The realtime array is in the record from the third cycle on.
    pumpUntil([&] { return !shown.empty() && shown.back().realtime[1] != 0; }, 30000);
    watcher.watching = true;
    watcher.send("get_realtime\r\n");

    for (auto _ : state) {
        pumpUntil([&] { return static_cast<int>(watcher.frames.size()) >= gFrames + 1; },
                  (gFrames + 20) * 1000);
    }
    pumpFor(500);  // the last frame reaches the client

    std::vector<double> redrawMs;
    std::vector<double> paintMs;
    int unmatched = 0;
    for (const FrameWatcher::Frame& f : watcher.frames) {
        const auto it = std::find_if(shown.begin(), shown.end(),
                                     [&](const Shown& s) { return s.realtime == f.counts; });
        if (it == shown.end()) {
            ++unmatched;
            continue;
        }
        redrawMs.push_back(static_cast<double>(it->atUs - f.atUs) / 1000.0);
        const auto paint = std::lower_bound(paints.paints.begin(), paints.paints.end(), it->atUs);
        if (paint != paints.paints.end()) {
            paintMs.push_back(static_cast<double>(*paint - f.atUs) / 1000.0);
        }
    }
    const double seconds = static_cast<double>(clock.elapsed()) / 1000.0;
    state.counters["frames"] = static_cast<double>(watcher.frames.size());
    state.counters["matched"] = static_cast<double>(redrawMs.size());
    state.counters["unmatched"] = unmatched;
    state.counters["redraw_median_ms"] = percentile(redrawMs, 50);
    state.counters["redraw_p99_ms"] = percentile(redrawMs, 99);
    state.counters["paint_median_ms"] = percentile(paintMs, 50);
    state.counters["paint_p99_ms"] = percentile(paintMs, 99);
    state.counters["records_per_s"] = static_cast<double>(shown.size()) / seconds;

    client.client().CloseForExit();
    view.attach(nullptr);
    server.kill();
    server.waitForFinished(5000);
}
BENCHMARK(BM_ClientMirrorLatency)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    const std::string framesFlag = "--frames=";
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]).rfind(framesFlag, 0) == 0) {
            gFrames = std::stoi(std::string(argv[i]).substr(framesFlag.size()));
            std::copy(argv + i + 1, argv + argc + 1, argv + i);
            --argc;
            --i;
        }
    }
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 2;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
