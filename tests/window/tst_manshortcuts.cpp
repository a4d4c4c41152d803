// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

// Every shortcut and mnemonic the window and its History window have is in tesvar(1): a key
// added to the program alone is caught here.
#include "body.h"
#include "historywindow.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QRegularExpression>
#include <QTest>

class tst_ManShortcuts : public QObject
{
    Q_OBJECT
public:
    explicit tst_ManShortcuts(QObject *parent = nullptr)
        : QObject(parent)
    {
    }

private slots:
    void everyKeyInThePage_data();
    void everyKeyInThePage();
};

namespace {

// The page as it reads: roff's escapes dropped.
// Whether key stands in text as a shortcut of its own: not the end of a longer one
// ("Ctrl+Alt+L" for "Alt+L") nor the start of one ("Alt+1" in "Alt+10").
bool standsAlone(const QString &text, const QString &key)
{
    const auto letter
        = [](QChar c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); };
    for (qsizetype at = text.indexOf(key); at >= 0; at = text.indexOf(key, at + 1)) {
        const QChar before = at > 0 ? text.at(at - 1) : QChar();
        const qsizetype end = at + key.size();
        const QChar after = end < text.size() ? text.at(end) : QChar();
        if (!letter(before) && before != u'+' && !letter(after)
            && !(after >= u'0' && after <= u'9'))
            return true;
    }
    return false;
}

QString manText()
{
    QFile f(QStringLiteral(TESVAR_SOURCE_DIR "/docs/man/tesvar.1"));
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(f.readAll()).remove(QLatin1Char('\\'));
}

// The keys a window answers: its actions' shortcuts and the mnemonics of its buttons and of
// the labels that lead to a field (an action's own text is in no menu).
QStringList keysOf(const QWidget &w)
{
    QStringList keys;
    const auto add = [&keys](const QKeySequence &k) {
        const QString text = k.toString(QKeySequence::PortableText);
        if (!text.isEmpty() && !keys.contains(text))
            keys << text;
    };
    for (const QAction *a : w.findChildren<QAction *>()) {
        for (const QKeySequence &k : a->shortcuts())
            add(k);
    }
    for (const QAbstractButton *b : w.findChildren<QAbstractButton *>())
        add(QKeySequence::mnemonic(b->text()));
    for (const QLabel *l : w.findChildren<QLabel *>()) {
        if (l->buddy())
            add(QKeySequence::mnemonic(l->text()));
    }
    return keys;
}

}

void tst_ManShortcuts::everyKeyInThePage_data()
{
    QTest::addColumn<QString>("window");
    QTest::newRow("main window, its panel and log view") << "main";
    QTest::newRow("History") << "history";
}

void tst_ManShortcuts::everyKeyInThePage()
{
    QFETCH(QString, window);
    const QString man = manText();
    QVERIFY(!man.isEmpty());

    QStringList keys;
    if (window == QLatin1String("main")) {
        Body body;
        // The log view is made when it is first shown.
        body.findChild<QCheckBox *>(QStringLiteral("showLogCB"))->setChecked(true);
        keys = keysOf(body);
    } else {
        HistoryWindow history(nullptr);
        keys = keysOf(history);
    }
    // A window whose keys this no longer finds would pass with nothing to compare.
    QVERIFY2(keys.size() >= 4, qPrintable(keys.join(u' ')));

    QStringList missing;
    for (const QString &key : std::as_const(keys)) {
        // Alt+1 ... Alt+9 are written as a range.
        static const QRegularExpression digit(QStringLiteral("^Alt\\+[1-9]$"));
        const QString wanted = digit.match(key).hasMatch() ? QStringLiteral("Alt+9") : key;
        if (!standsAlone(man, wanted))
            missing << key;
    }
    QVERIFY2(missing.isEmpty(), qPrintable(QStringLiteral("tesvar.1 lacks ") + missing.join(u' ')));
}

QTEST_MAIN(tst_ManShortcuts)
#include "tst_manshortcuts.moc"
