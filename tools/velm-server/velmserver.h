#pragma once

#include <QHostAddress>
#include <QObject>
#include <QString>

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
    void close();

signals:
    // Every log line the server writes to stderr, for tests.
    void logLine(const QString &line);
};
