// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

// Every option a program's --help lists is in its man page, and every key tesvar's --help
// names: a new option added to the program alone is caught here.
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

class tst_ManPages : public QObject
{
    Q_OBJECT
public:
    explicit tst_ManPages(QObject *parent = nullptr)
        : QObject(parent)
    {
    }

private slots:
    void listsEveryOption_data();
    void listsEveryOption();
};

namespace {

// The man page as it reads: roff's escapes of the hyphen dropped.
QString manText(const QString &page)
{
    QFile f(QStringLiteral(TESVAR_SOURCE_DIR "/docs/man/") + page);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(f.readAll()).remove(QLatin1Char('\\'));
}

// The options of the help's option column ("  -c FILE, -config FILE", "  --host <HOST>  ..."),
// and with keys, the words the help lists under "Keys".
QStringList helpItems(const QString &help, bool keys)
{
    QStringList items;
    static const QRegularExpression optionLine(QStringLiteral("^  (-\\S.*?)(?:   |$)"));
    static const QRegularExpression option(QStringLiteral("-{1,2}[A-Za-z][A-Za-z-]*"));
    static const QRegularExpression keyLine(QStringLiteral("^  ([A-Za-z_]+) "));
    bool inKeys = false;
    for (const QString &line : help.split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("Keys")))
            inKeys = keys;
        else if (line.isEmpty())
            inKeys = false;
        const QRegularExpressionMatch m = optionLine.match(line);
        if (m.hasMatch()) {
            for (auto it = option.globalMatch(m.captured(1)); it.hasNext();)
                items << it.next().captured();
        } else if (inKeys) {
            const QRegularExpressionMatch k = keyLine.match(line);
            if (k.hasMatch())
                items << k.captured(1);
        }
    }
    items.removeDuplicates();
    return items;
}

} // namespace

void tst_ManPages::listsEveryOption_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("page");
    QTest::addColumn<bool>("keys");
    QTest::newRow("tesvar") << QStringLiteral(TESVAR_BIN) << "tesvar.1" << true;
    QTest::newRow("tesvarctl") << QStringLiteral(TESVARCTL_BIN) << "tesvarctl.1" << false;
    QTest::newRow("velm-server") << QStringLiteral(VELM_SERVER_BIN) << "velm-server.1" << false;
    QTest::newRow("selector") << QStringLiteral(SELECTOR_BIN) << "tesvar-selector.1" << false;
    QTest::newRow("whowithme") << QStringLiteral(WHOWITHME_BIN) << "tesvar-whowithme.1" << false;
}

void tst_ManPages::listsEveryOption()
{
    QFETCH(QString, program);
    QFETCH(QString, page);
    QFETCH(bool, keys);
    const QString man = manText(page);
    QVERIFY2(!man.isEmpty(), qPrintable(page));

    QProcess p;
    p.start(program, { QStringLiteral("--help") });
    QVERIFY(p.waitForFinished(20000));
    const QString help = QString::fromLocal8Bit(p.readAllStandardOutput());
    const QStringList items = helpItems(help, keys);
    // A help whose layout this no longer reads would pass with nothing to compare.
    QVERIFY2(items.size() >= 5, qPrintable(help));

    // Each item as a whole word of the page: -c is not found in -config.
    static const QRegularExpression word(QStringLiteral("[A-Za-z_-]+"));
    QSet<QString> words;
    for (auto it = word.globalMatch(man); it.hasNext();)
        words.insert(it.next().captured());
    QStringList missing;
    for (const QString &item : items) {
        if (!words.contains(item))
            missing << item;
    }
    QVERIFY2(missing.isEmpty(), qPrintable(page + QStringLiteral(" lacks ") + missing.join(u' ')));
}

QTEST_GUILESS_MAIN(tst_ManPages)
#include "tst_manpages.moc"
