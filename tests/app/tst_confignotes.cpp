#include "body.h"
#include "cfg.h"
#include "linkindicator.h"
#include "logcapture.h"
#include "netns.h"

#include "argv.h"

#include <QApplication>
#include <QDir>
#include <QFile>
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

    // Each warning becomes the indicator's note in turn; the last one stands until the link's
    // next reason.
    Body body;
    const LinkIndicator *indicator = body.findChild<LinkIndicator *>();
    QVERIFY(indicator);
    QVERIFY2(indicator->plainText().endsWith(QLatin1Char(' ') + expected.last()),
        qPrintable(indicator->plainText()));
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
