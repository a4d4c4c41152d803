#pragma once

#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>

class QTcpServer;
class VelmConnection;

// Stand-in bus server: key handshake, then routes lines between named nodes.
class VelmServer : public QObject
{
    Q_OBJECT
public:
    explicit VelmServer(QObject *parent = nullptr);
    ~VelmServer() override;

    // Directory holding one "<NAME>.key" file per node.
    void setKeyDir(const QString &dir);
    bool listen(const QHostAddress &address = QHostAddress::LocalHost, quint16 port = 0);
    quint16 serverPort() const;
    // Stops listening and closes every node's connection gracefully.
    void close();

signals:
    // Every log line the server writes to stderr, for tests.
    void logLine(const QString &line);

private:
    void acceptConnections();
    void handleLine(VelmConnection *connection, const QByteArray &line);
    void checkKey(VelmConnection *connection, const QByteArray &line);
    void refuse(VelmConnection *connection, const QString &why);
    void route(VelmConnection *connection, const QByteArray &line);
    void dropped(VelmConnection *connection);
    void report(const QString &text);

    QTcpServer *tcpServer = nullptr;
    QString keyDir = QStringLiteral(".");
    QList<VelmConnection *> connections;
    QHash<QString, VelmConnection *> nodes;
    int lastNumber = 0;
};
