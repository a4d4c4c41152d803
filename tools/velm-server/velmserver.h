#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>

class QTcpSocket;
class VelmConnection;
class VelmListener;

// Stand-in bus server: key handshake, then routes lines between named nodes. Its side of
// the handshake and its line cutting are written apart from tesvar's link on purpose: a
// second implementation of the protocol is what tests tesvar's. Key files are read by the
// reader tesvar uses.
class VelmServer : public QObject
{
    Q_OBJECT
public:
    // What one hostile or broken peer may cost the server.
    struct Limits
    {
        // Unsent output a node may have queued before it is dropped as too slow.
        qint64 maxOutput = 8 << 20;
        // Time from the challenge to the key line.
        int handshakeTimeoutMs = 10000;
        // Open connections, in any stage.
        int maxConnections = 512;
        // Idle seconds before the first keep-alive probe; a vanished peer is dropped
        // about twice this long after its last sign of life. 0: no keep-alive.
        int keepAliveSeconds = 20;
        // Pause between a wrong key and the hang-up.
        int wrongKeyDelayMs = 1000;
        // Connections from one address that have not finished their handshake.
        int maxHandshakesPerAddress = 8;
    };

    explicit VelmServer(QObject *parent = nullptr);
    ~VelmServer() override;

    // Directory holding one "<NAME>.key" file per node.
    void setKeyDir(const QString &dir);
    // Takes effect for connections accepted afterwards.
    void setLimits(const Limits &limits);
    bool listen(const QHostAddress &address = QHostAddress::LocalHost, quint16 port = 0);
    quint16 serverPort() const;
    // Stops listening and closes every node's connection gracefully.
    void close();

signals:
    // Every log line the server writes to stderr, for tests.
    void logLine(const QString &line);

private:
    enum class Refusal { TooManyConnections, TooManyHandshakes, OutOfDescriptors };

    void acceptConnection(qintptr descriptor);
    bool admit(QTcpSocket *socket);
    void acceptFailed(const QString &reason);
    void warnBlankKeys();
    void handleLine(VelmConnection *connection, const QByteArray &line);
    void checkKey(VelmConnection *connection, const QByteArray &line);
    void refuse(VelmConnection *connection, const QString &why);
    void route(VelmConnection *connection, const QByteArray &line);
    void dropped(VelmConnection *connection);
    void report(const QString &text);
    // A refusal that a flood can repeat thousands of times a second: at most one line
    // of each kind per second, the next one counting those left out.
    void reportRefusal(Refusal kind, const QString &text);

    struct RefusalLog
    {
        QElapsedTimer last;
        int leftOut = 0;
    };

    VelmListener *listener = nullptr;
    QString keyDir = QStringLiteral(".");
    Limits limits;
    QList<VelmConnection *> connections;
    QHash<QString, VelmConnection *> nodes;
    QHash<int, RefusalLog> refusalLogs;
    int lastNumber = 0;
};
