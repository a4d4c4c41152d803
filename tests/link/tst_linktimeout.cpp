// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

// The handshake's time-out as shipped: with retries on, a server that answers the key but
// never confirms is given up after 10 s, not before. Slow by nature (label soak).
#include "linkfixture.h"

#include <QElapsedTimer>
#include <QtTest>

class tst_LinkTimeout : public QObject
{
    Q_OBJECT

public:
    explicit tst_LinkTimeout(QObject *parent = nullptr)
        : QObject(parent)
    {
    }

private slots:
    void defaultTimeout();
};

void tst_LinkTimeout::defaultTimeout()
{
    ScratchDir dir;
    QVERIFY(dir.isValid());
    LinkRig rig;
    QVERIFY(rig.keysWritten);
    rig.link.setReconnectDelay(1);
    QVERIFY(rig.open());
    QElapsedTimer t;
    t.start();
    rig.peer.send("0\n");
    QVERIFY(rig.peer.waitForLines(1));

    const QString timedOut = QStringLiteral("no confirmation from the server within 10 s");
    QVERIFY(rig.peer.waitForDisconnect(30000));
    const qint64 elapsed = t.elapsed();
    QVERIFY(rig.link.reason().endsWith(timedOut));
    // The timer may fire a little early (a coarse timer, 5 % at most), never much.
    QVERIFY2(elapsed >= 9400, qPrintable(QString::number(elapsed)));
}

QTEST_GUILESS_MAIN(tst_LinkTimeout)
#include "tst_linktimeout.moc"
