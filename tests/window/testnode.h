#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTcpSocket>

// A scripted bus node for the tests: does the key handshake itself, records every
// line it receives after the confirmation and sends whatever the test tells it to.
class TestNode : public QObject
{
    Q_OBJECT
public:
    explicit TestNode(const QString &name, const QString &keyFile, QObject *parent = nullptr);

    void connectTo(quint16 port);
    void send(const QString &line);
    void disconnectFromServer();
    // Sends Hello to peer and waits for its answer, which the peer gives only after
    // everything this node sent before; the answer is not kept in lines.
    bool roundTrip(const QString &peer = QStringLiteral("tesvar"));

    QString name;
    QString keyFile;
    bool ready = false;
    QStringList lines;
    QTcpSocket socket;

signals:
    void lineReceived(const QString &line);

private:
    void readLines();
};
