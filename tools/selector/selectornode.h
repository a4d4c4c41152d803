// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class AMsg;
class TlsSettings;
class VelmLink;

// A node that holds one channel name for the windows on the bus: answers GetValue
// with it, takes SetValue, and tells every change, whoever made it, to every node that
// has asked for it:
//
//   asker>chSelector GetValue          chSelector>asker @GetValue VALUE
//   node>chSelector SetValue VALUE     chSelector>node @SetValue Ok:
//   node>chSelector SetValue           chSelector>node @SetValue Er: no channel name
//   node>chSelector SetValue a"b       chSelector>node @SetValue Er: a channel name may not ...
//   (a change)                         chSelector>asker _ChangedValue VALUE ORIGIN
//
// VALUE is quoted when it holds white space, and never holds a double quote or a control
// character, so it is always one item; ORIGIN is the node that sent the SetValue as the server
// delivered it, or the selector's own name for a typed value. The nodes told are kept one
// address per node, the latest it asked from, at most 256 nodes. A node the server reports as gone
// (System>chSelector _Gone NODE) leaves the askers. The bus side is tesvar's own link, so the
// selector also answers Hello, Help and IsBusy as every node does.
//
// With an askers file the nodes told outlive the selector: a selector started again tells them
// its value as soon as it is back, as a change of its own, so a window that kept its connection
// through the restart does not go on showing what the selector held before. A value taken while
// the selector was off the bus is told the same way when it comes back.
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
    // Values whose SetValue is refused ("Er: NAME is not available"), and values whose
    // SetValue gets no answer and changes nothing: what a window shows for a selector
    // that says no, or that never confirms.
    void setRefused(const QStringList &values) { refused = values; }
    void setUnanswered(const QStringList &values) { unanswered = values; }
    // Addresses of the nodes that asked GetValue, the latest one of each node, oldest first.
    QStringList askers() const;
    bool isReady() const;
    // Where the askers are kept, one address a line; read at once, written whenever the nodes
    // told change. Empty: kept in memory only.
    void setAskersFile(const QString &path);

    // TLS for the connection, as a window takes it from the VELM_TLS keys.
    void setTls(const TlsSettings &settings);
    void connectToServer(const QString &host, quint16 port);
    void disconnectFromServer();
    // Seconds before the first attempt to connect again after the link closed or an attempt
    // failed, doubling up to a minute as the window's do; 0: none, closed() ends it.
    void setReconnectDelay(int seconds);

public slots:
    // A value typed by the user: taken, and told to every node that asked for one.
    void takeValue(const QString &value);

signals:
    // One line for the user per event.
    void report(const QString &line);
    void ready();
    void valueChanged(const QString &value);
    // The connection ended, or could not be made, and no further attempt follows.
    void closed();

private:
    static QString refusalText();
    void handleAsk(const AMsg &msg);
    void change(const QString &value, const QString &origin);
    void forgetNode(const QString &node);
    void rememberAsker(const QString &address);
    void linkDown();
    void loadAskers();
    void saveAskers();
    // Once ready: the askers are told the value when they may hold an older one.
    void tellIfBehind();

    VelmLink *link = nullptr;
    QString current = QStringLiteral("ch1");
    QStringList askerList;
    QStringList refused;
    QStringList unanswered;
    QString serverHost;
    quint16 serverPort = 0;
    // The selector itself hung up: nothing follows.
    bool givingUp = false;
    bool waiting = false;
    QString askersPath;
    // The askers may not know the value: read from the file, or changed off the bus.
    bool askersBehind = false;
    bool saveFailed = false;
};
