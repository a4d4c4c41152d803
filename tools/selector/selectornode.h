#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class AMsg;
class VelmLink;

// A node that holds one channel name for the windows on the bus: answers GetValue
// with it, takes SetValue, and pushes a value typed by its user to every node that
// has asked for it. The bus side is tesvar's own link, so the selector also answers
// Hello, Help and IsBusy as every node does.
class SelectorNode : public QObject
{
    Q_OBJECT
public:
    explicit SelectorNode(QObject *parent = nullptr);
    ~SelectorNode() override;

    void setName(const QString &name);
    QString name() const;
    void setKeyFile(const QString &path);
    // The value before anyone changes it; nobody is told.
    void setValue(const QString &value);
    QString value() const;
    // Addresses of the nodes that asked GetValue, oldest first.
    QStringList askers() const;
    bool isReady() const;

    void connectToServer(const QString &host, quint16 port);
    void disconnectFromServer();

public slots:
    // A value typed by the user: taken, and pushed to every node that asked for one.
    void takeValue(const QString &value);

signals:
    // One line for the user per event.
    void report(const QString &line);
    void ready();
    void valueChanged(const QString &value);
    // The connection ended, or could not be made.
    void closed();

private:
    void handleAsk(const AMsg &msg);
    void rememberAsker(const QString &address);

    VelmLink *link = nullptr;
    QString current = QStringLiteral("ch1");
    QStringList askerList;
};
