#pragma once

#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "network/client_stream.h"
#include "network/data_record.h"

// A console server reduced to what a client station meets, on loopback: it answers the
// handshake and the record requests as scripted and keeps every line the client sent.
class FakeServer {
public:
    FakeServer() {
        server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server, &QTcpServer::newConnection, [this] {
            peer = server.nextPendingConnection();
            QObject::connect(peer, &QTcpSocket::readyRead, [this] { onRead(); });
        });
        counts.assign(512, 0);
        fields.channels = 512;
        fields.polarization = "VV";
        fields.sampleName = "remote sample";
        fields.wavelength = 532;
        fields.scanAmplitude = 30;
    }
    ~FakeServer() {
        if (peer) {
            peer->abort();
        }
    }

    quint16 port() const { return server.serverPort(); }
    std::string target() const { return "127.0.0.1:" + std::to_string(port()); }

    void send(std::string_view bytes) {
        if (peer) {
            peer->write(bytes.data(), static_cast<qint64>(bytes.size()));
            peer->flush();
        }
    }
    std::string recordBytes() {
        fields.counts = counts;
        const DataRecordBytes r = BuildDataRecord(fields);
        return std::string(client_stream::kMarker) +
               std::string(reinterpret_cast<const char*>(r.data()), r.size());
    }
    int requests() const {
        int n = 0;
        for (const std::string& l : lines) {
            n += l == "s\r\n";
        }
        return n;
    }
    std::vector<std::string> commands() const {  // every line but the record requests
        std::vector<std::string> out;
        for (const std::string& l : lines) {
            if (l != "s\r\n") {
                out.push_back(l);
            }
        }
        return out;
    }

    QTcpServer server;
    QPointer<QTcpSocket> peer;
    std::vector<std::string> lines;  // as sent, CR LF included, a NUL that followed one too
    bool answerData = true;
    std::string overrideReply = "Local commands overridden. Control is yours now.\r\n";
    // The reply to a record request; by default the record of `fields` and `counts`.
    std::function<void()> onRequest = [this] {
        if (hold) {
            ++owed;
        } else {
            send(recordBytes());
        }
    };
    // Held, requests wait for release(), so a test's own bytes reach the client unmixed.
    bool hold = false;
    int owed = 0;
    void release() {
        hold = false;
        for (; owed > 0; --owed) {
            send(recordBytes());
        }
    }
    DataRecordFields fields;
    std::vector<std::uint32_t> counts;

private:
    void onRead() {
        const QByteArray bytes = peer->readAll();
        pending_.append(bytes.constData(), static_cast<std::size_t>(bytes.size()));
        for (std::size_t end; (end = pending_.find("\r\n")) != std::string::npos;) {
            std::string line = pending_.substr(0, end + 2);
            pending_.erase(0, end + 2);
            if (!pending_.empty() && pending_[0] == '\0') {
                line += '\0';
                pending_.erase(0, 1);
            }
            lines.push_back(line);
            if (line == "data\r\n" && answerData) {
                send("Switching to data mode connection.\r\n");
            } else if (line == "override\r\n") {
                send(overrideReply);
            } else if (line == "s\r\n" && onRequest) {
                onRequest();
            }
        }
    }
    std::string pending_;
};
