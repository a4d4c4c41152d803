// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#include "selectorbus.h"

#include "velm.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTest>

SelectorBus::SelectorBus(const QString &keyDir, QObject *parent)
    : QObject(parent)
{
    server.setKeyDir(keyDir);
    // The lines to the selector are read back from the server's log of routed lines.
    VelmServer::Limits limits;
    limits.logLines = true;
    server.setLimits(limits);
    connect(&server, &VelmServer::logLine, this, &SelectorBus::record);
    selector.setName(QStringLiteral("chSelector"));
    other.setName(QStringLiteral("other"));
    for (SelectorNode *node : { &selector, &other })
        node->setKeyFile(QDir(keyDir).filePath(node->name() + QStringLiteral(".key")));
}

bool SelectorBus::writeKeys(const QString &keyDir)
{
    for (const char *name : { "tesvar", "chSelector", "other" }) {
        QFile key(QDir(keyDir).filePath(QLatin1String(name) + QLatin1String(".key")));
        if (!key.open(QIODevice::WriteOnly | QIODevice::Text))
            return false;
        key.write("alpha\nbeta gamma\ndelta\n");
    }
    return true;
}

bool SelectorBus::start()
{
    if (!server.listen())
        return false;
    selector.connectToServer(QStringLiteral("127.0.0.1"), server.serverPort());
    other.connectToServer(QStringLiteral("127.0.0.1"), server.serverPort());
    return QTest::qWaitFor([this] { return selector.isReady() && other.isReady(); });
}

quint16 SelectorBus::port() const { return server.serverPort(); }

void SelectorBus::watch(Velm *watched)
{
    panel = watched;
    connect(panel, &Velm::anyAns, this, [this](const AMsg &msg) {
        if (msg.cmd != QLatin1String("GetValue"))
            return;
        ++answers;
        if (msg.fromNode == QLatin1String("other"))
            ++otherAnswers;
    });
}

bool SelectorBus::waitForAnswers(int count)
{
    return QTest::qWaitFor([this, count] { return answers >= count; });
}

bool SelectorBus::flush()
{
    if (!panel)
        return false;
    // The server routes a node's lines in the order it sent them, so other's answer is
    // behind every line the window sent to the selector before this ask.
    const int seen = otherAnswers;
    panel->sendCmd(QString(), QStringLiteral("other"), QStringLiteral("GetValue"));
    return QTest::qWaitFor([this, seen] { return otherAnswers > seen; });
}

void SelectorBus::record(const QString &logLine)
{
    // The server logs each routed line as: SENDER -> RECEIVER: "line", quotes and
    // backslashes escaped.
    static const QRegularExpression routed(QStringLiteral("^\\S+ -> chSelector: \"(.*)\"$"));
    const QRegularExpressionMatch m = routed.match(logLine);
    if (!m.hasMatch())
        return;
    QString line;
    const QString quoted = m.captured(1);
    for (qsizetype i = 0; i < quoted.size(); ++i) {
        if (quoted.at(i) == QLatin1Char('\\') && i + 1 < quoted.size())
            ++i;
        line += quoted.at(i);
    }
    wire.append(line);
}
