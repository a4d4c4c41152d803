#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QString>

class QTcpSocket;

// One node's TCP connection to the server: cuts the byte stream into lines and
// remembers how far the node has come in the handshake.
class VelmConnection : public QObject
{
    Q_OBJECT
public:
    // Refusing: a wrong key was sent; the connection is held a moment before it is closed.
    enum class Stage { AwaitingKey, Refusing, Confirmed, Closing };

    // Longest line accepted, line feed excluded.
    static constexpr qint64 maxLine = 1 << 20;
    // Queued output beyond which writing does not wait for the event loop.
    static constexpr qint64 flushAt = 64 << 10;

    VelmConnection(QTcpSocket *socket, int number, QObject *parent = nullptr);

    int number() const { return connectionNumber; }
    QString peer() const;
    QHostAddress peerAddress() const;
    // Output written but not yet handed to the system.
    qint64 bytesToWrite() const;
    // Probes an idle peer after the given seconds, so one that vanished without
    // closing is noticed (about twice that long after its last sign of life). False
    // when the system refused an option.
    bool setKeepAlive(int idleSeconds);
    // "#3" before the handshake, "#3 tesvar" after it.
    QString label() const;

    // Writes the bytes followed by one line feed.
    void sendLine(const QByteArray &line);
    // Graceful close: what is queued still goes out. Further input is ignored.
    void close();
    // Drops the connection at once.
    void abort();

    Stage stage = Stage::AwaitingKey;
    QString name;
    quint32 challenge = 0;

signals:
    // One complete line, without its line feed (a carriage return before it is kept).
    void lineReceived(VelmConnection *connection, const QByteArray &line);
    void overlong(VelmConnection *connection);
    void closed(VelmConnection *connection);

private:
    void readLines();

    QTcpSocket *socket = nullptr;
    int connectionNumber = 0;
};
