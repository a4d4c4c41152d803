// What the window shows of its link, against the stand-in server and selector: the
// indicator's text and colour in each state, the channels marked while the link is not
// ready, the notes for a click that was not sent and for a value without a channel, and
// fields wide enough for their longest usual values in both languages.
#include "body.h"
#include "cfg.h"
#include "linkindicator.h"
#include "selectornode.h"
#include "startup.h"
#include "velm.h"
#include "velmlink.h"
#include "velmserver.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTranslator>

class tst_Indicator : public QObject
{
    Q_OBJECT

public:
    explicit tst_Indicator(QObject *parent = nullptr)
        : QObject(parent)
    {
    }

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void states();
    void notLiveWhileDisconnected();
    void clickNotSent();
    void valueWithoutChannel();
    void fieldsFit_data();
    void fieldsFit();

private:
    LinkIndicator *indicator() const { return body->findChild<LinkIndicator *>(); }
    Velm *panel() const { return body->findChild<Velm *>(QStringLiteral("s_")); }
    QRadioButton *button(const QString &label) const;
    void startBody();

    QTemporaryDir dir;
    VelmServer *server = nullptr;
    SelectorNode *selector = nullptr;
    Body *body = nullptr;
};

void tst_Indicator::initTestCase()
{
    QVERIFY(dir.isValid());
    QVERIFY(QDir::setCurrent(dir.path()));
    for (const char *name : { "tesvar", "chSelector" }) {
        QFile key(dir.filePath(QLatin1String(name) + QLatin1String(".key")));
        QVERIFY(key.open(QIODevice::WriteOnly | QIODevice::Text));
        key.write("one\ntwo\n");
    }
    cfg.setValue(QStringLiteral("VELM_IP"), QStringLiteral("127.0.0.1"), QString());
    cfg.setValue(
        QStringLiteral("KEY_ON_VELM"), dir.filePath(QStringLiteral("tesvar.key")), QString());
    cfg.setValue(QStringLiteral("CH"), QString(), QStringLiteral(" Left ch1 0 0"));
    cfg.setValue(QStringLiteral("CH"), QString(), QStringLiteral(" Right ch2 1 0"));
}

void tst_Indicator::init()
{
    server = new VelmServer;
    server->setKeyDir(dir.path());
    QVERIFY(server->listen());
    cfg.setValue(QStringLiteral("VELM_PORT"), QString::number(server->serverPort()), QString());
    selector = new SelectorNode;
    selector->setKeyFile(dir.filePath(QStringLiteral("chSelector.key")));
    selector->connectToServer(QStringLiteral("127.0.0.1"), server->serverPort());
    QTRY_VERIFY(selector->isReady());
}

void tst_Indicator::cleanup()
{
    delete body;
    body = nullptr;
    delete selector;
    delete server;
}

void tst_Indicator::startBody()
{
    body = new Body;
    body->show();
}

QRadioButton *tst_Indicator::button(const QString &label) const
{
    for (QRadioButton *b : body->findChildren<QRadioButton *>()) {
        if (b->text() == label)
            return b;
    }
    return nullptr;
}

void tst_Indicator::states()
{
    startBody();
    const QString where
        = QStringLiteral("tesvar@127.0.0.1:%1  selector chSelector").arg(server->serverPort());
    QTRY_VERIFY(panel()->isConnected());
    QVERIFY2(indicator()->plainText().startsWith(QStringLiteral("Connected  ") + where),
        qPrintable(indicator()->plainText()));
    QVERIFY(indicator()->plainText().endsWith(
        QStringLiteral("connected to 127.0.0.1:%1 as tesvar").arg(server->serverPort())));
    QCOMPARE(indicator()->colour(), LinkIndicator::stateColour(VelmLink::Connected));
    QCOMPARE(indicator()->toolTip(), indicator()->plainText());
    // The status tooltip tells the same reason, never an older one.
    const auto statusTip
        = [this] { return panel()->findChild<QWidget *>(QStringLiteral("statusL"))->toolTip(); };
    QVERIFY2(statusTip().endsWith(
                 QStringLiteral("connected to 127.0.0.1:%1 as tesvar").arg(server->serverPort())),
        qPrintable(statusTip()));
    QVERIFY(indicator()->plainText().endsWith(statusTip()));

    // The server goes away: the indicator turns and says why, with the panel hidden.
    QVERIFY(!panel()->isVisible());
    server->close();
    QTRY_VERIFY(!panel()->isConnected());
    QTRY_VERIFY2(
        indicator()->plainText().endsWith(QStringLiteral("the server closed the connection")),
        qPrintable(indicator()->plainText()));
    QVERIFY(indicator()->plainText().startsWith(QStringLiteral("Disconnected  ") + where));
    QVERIFY(statusTip().endsWith(QStringLiteral("the server closed the connection")));
    QVERIFY(indicator()->plainText().endsWith(statusTip()));
    QCOMPARE(indicator()->colour(), LinkIndicator::stateColour(VelmLink::Disconnected));
    QVERIFY(LinkIndicator::stateColour(VelmLink::Disconnected)
        != LinkIndicator::stateColour(VelmLink::Connected));
    static const QRegularExpression stamp(QStringLiteral("  \\d\\d:\\d\\d:\\d\\d "));
    QVERIFY(indicator()->plainText().contains(stamp));
}

void tst_Indicator::notLiveWhileDisconnected()
{
    startBody();
    QTRY_VERIFY(panel()->isConnected());
    QVERIFY(button(QStringLiteral("Right"))->toolTip().isEmpty());
    server->close();
    QTRY_VERIFY(!panel()->isConnected());
    QVERIFY(button(QStringLiteral("Left"))->toolTip().contains(QStringLiteral("unknown")));
    // Still usable, as a click always was.
    QVERIFY(button(QStringLiteral("Right"))->isEnabled());
}

void tst_Indicator::clickNotSent()
{
    startBody();
    QTRY_VERIFY(panel()->isConnected());
    QTRY_COMPARE(selector->value(), QStringLiteral("ch1"));
    server->close();
    QTRY_VERIFY(!panel()->isConnected());
    button(QStringLiteral("Right"))->click();
    QVERIFY2(
        indicator()->plainText().endsWith(QStringLiteral("SetValue ch2 not sent: not connected")),
        qPrintable(indicator()->plainText()));
}

void tst_Indicator::valueWithoutChannel()
{
    selector->setValue(QStringLiteral("xyz"));
    startBody();
    // Said on the line under the link's, which stays until a value with a button arrives.
    auto *channelL = body->findChild<QLabel *>(QStringLiteral("channelL"));
    QVERIFY(channelL);
    QTRY_COMPARE(channelL->text(), QStringLiteral("the selector is on 'xyz', which has no button"));
    QVERIFY(!button(QStringLiteral("Left"))->isChecked()
        && !button(QStringLiteral("Right"))->isChecked());
}

void tst_Indicator::fieldsFit_data()
{
    QTest::addColumn<bool>("japanese");
    QTest::newRow("English") << false;
    QTest::newRow("Japanese") << true;
}

// At the window's first size with the panel shown, the longest usual values are whole,
// and the width does not follow the state text.
void tst_Indicator::fieldsFit()
{
    QFETCH(bool, japanese);
    QTranslator translator;
    if (japanese) {
        QVERIFY(loadTranslation(translator));
        QApplication::installTranslator(&translator);
    }
    body = new Body;
    body->findChild<QCheckBox *>(QStringLiteral("ShowVELM"))->setChecked(true);
    body->show();
    QVERIFY(QTest::qWaitForWindowExposed(body));

    const struct
    {
        const char *name;
        const char *text;
    } fields[] = { { "hostLE", "255.255.255.255" }, { "portLE", "65535" },
        { "nameOnVelmLE", "tesvar" }, { "keyFileLE", "tesvar.key" } };
    for (const auto &f : fields) {
        auto *le = body->findChild<QLineEdit *>(QLatin1String(f.name));
        le->setText(QLatin1String(f.text));
        const int need = le->fontMetrics().horizontalAdvance(le->text());
        // The room a line edit gives its text: its width less frame and text margins.
        QVERIFY2(le->width() - 8 >= need,
            qPrintable(QStringLiteral("%1: %2 px for %3 px")
                           .arg(QLatin1String(f.name))
                           .arg(le->width())
                           .arg(need)));
    }

    const int width = body->width();
    QTRY_VERIFY(panel()->isConnected());
    QTest::qWait(20);
    QCOMPARE(body->width(), width);
    server->close();
    QTRY_VERIFY(!panel()->isConnected());
    QTest::qWait(20);
    QCOMPARE(body->width(), width);
    if (japanese)
        QApplication::removeTranslator(&translator);
}

QTEST_MAIN(tst_Indicator)
#include "tst_indicator.moc"
