// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#include "body.h"
#include "cfg.h"
#include "linkindicator.h"
#include "logcapture.h"
#include "netns.h"

#include "argv.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

// A normal start with a configuration that holds a typo, an unusable value and an unknown
// option: each told on the debug output, and shown under the channels as a note with its file
// and line. The store is the program's own, opened as start-up opens it, probe included.
class tst_ConfigNotes : public QObject
{
    Q_OBJECT

public:
    explicit tst_ConfigNotes(QObject *parent = nullptr)
        : QObject(parent)
    {
    }

private slots:
    void notesNameFileAndLine();
    void manyNotesPointToCheck();
};

void tst_ConfigNotes::notesNameFileAndLine()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir::setCurrent(dir.path()));
    {
        QFile f(QStringLiteral("config.cfg"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("CH a ch1 0 0\nSelecter chSel\nVELM_RECONNECT two\n");
    }

    LogCapture capture;
    Argv args({ QStringLiteral("tesvar"), QStringLiteral("--englsh") });
    cfg.parseArgs(args.argc(), args.argv());
    QVERIFY(cfg.open(QStringLiteral("config.cfg")));
    const QStringList expected {
        QStringLiteral("command line: --englsh (argument 1): unknown option"),
        QStringLiteral("config.cfg: Selecter (line 2): did you mean Selector?"),
        QStringLiteral("config.cfg: VELM_RECONNECT (line 3): \"two\" is not a whole number of "
                       "seconds"),
    };
    for (const QString &line : expected)
        QVERIFY2(capture.contains(QStringLiteral("Config: ") + line),
            qPrintable(capture.lines().join(QLatin1Char('\n'))));

    // The warnings are the indicator's note, one per line, until the link's next reason.
    Body body;
    const LinkIndicator *indicator = body.findChild<LinkIndicator *>();
    QVERIFY(indicator);
    QVERIFY2(indicator->plainText().contains(QLatin1Char(' ') + expected.join(QLatin1Char('\n'))),
        qPrintable(indicator->plainText()));

    // All of them stay under the channels, whatever the link says next.
    const QLabel *notes = body.findChild<QLabel *>(QStringLiteral("startNotesL"));
    QVERIFY(notes);
    QCOMPARE(notes->textFormat(), Qt::PlainText);
    QCOMPARE(notes->text(), expected.join(QLatin1Char('\n')));
    body.show();
    QVERIFY(QTest::qWaitForWindowExposed(&body));
    QTRY_VERIFY(indicator->plainText().contains(QStringLiteral("Connection refused")));
    QVERIFY(notes->isVisible());
    QCOMPARE(notes->text(), expected.join(QLatin1Char('\n')));
    QVERIFY(notes->geometry().bottom() <= body.height());
}

// A file of many mistakes does not fill the window: a few are told, and where to see the rest.
void tst_ConfigNotes::manyNotesPointToCheck()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir::setCurrent(dir.path()));
    {
        QFile f(QStringLiteral("config.cfg"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("CH \"R&D\" ch1 0 0\n");
        f.write("VELM_PROT 1\nSelecter a\nVELM_RECONECT 2\nNAME_ON_VELN b\nKEY_ON_VELN c\n"
                "VELM_IPP d\nSelectr e\n");
    }
    Argv args({ QStringLiteral("tesvar") });
    cfg.parseArgs(args.argc(), args.argv());
    QVERIFY(cfg.open(QStringLiteral("config.cfg")));
    Body body;
    const QLabel *notes = body.findChild<QLabel *>(QStringLiteral("startNotesL"));
    QVERIFY(notes);
    const QStringList lines = notes->text().split(QLatin1Char('\n'));
    QCOMPARE(lines.size(), 5);
    // The store is the process's own and keeps what the test before read: at least this
    // file's seven typos are there, four are shown, the rest counted.
    QVERIFY(cfg.warnings().size() >= 7);
    static const QRegularExpression more(QStringLiteral("^(\\d+) more: run tesvar --check$"));
    const QRegularExpressionMatch m = more.match(lines.last());
    QVERIFY2(m.hasMatch(), qPrintable(lines.last()));
    QVERIFY(m.captured(1).toInt() >= 3);

    // A label's "&" is shown as itself, not taken as a mnemonic.
    const QRadioButton *b = nullptr;
    for (const QRadioButton *r : body.findChildren<QRadioButton *>()) {
        if (r->text() == QStringLiteral("R&&D"))
            b = r;
    }
    QVERIFY(b);
    QVERIFY(b->accessibleName().startsWith(QStringLiteral("R&D,")));
}

int main(int argc, char **argv)
{
    int rc = 0;
    if (reexecInPrivateNetns(argc, argv, &rc))
        return rc;
    QApplication app(argc, argv);
    tst_ConfigNotes test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_confignotes.moc"
