#include "body.h"

#include "cfg.h"
#include "ch.h"
#include "itemsplitter.h"
#include "velm.h"

#include <QCloseEvent>
#include <QDebug>

// A terminal line per message: control characters from the wire are shown escaped,
// so a received line can neither break the line nor drive the terminal.
static QString printable(const QString &msg)
{
    QString out;
    out.reserve(msg.size());
    for (const QChar c : msg) {
        const ushort u = c.unicode();
        if ((u < 0x20 && u != '\t') || u == 0x7f)
            out += QStringLiteral("\\x%1").arg(u, 2, 16, QLatin1Char('0'));
        else
            out += c;
    }
    return out;
}

// The grid allocates a cell for every row and column pair up to the largest ones, about
// 8 bytes each, and refuses negative indexes: 1000 by 1000 cells stay under 16 MiB. A
// position outside that range is taken as 0, like any other unusable text.
static constexpr int maxCell = 999;

static int cellIndex(const QString &text)
{
    bool ok = false;
    const int n = text.toInt(&ok, 10);
    return ok && n >= 0 && n <= maxCell ? n : 0;
}

static void toDebug(const QString &msg) { qDebug().noquote() << printable(msg); }

Body::Body(QWidget *parent)
    : QFrame(parent)
{
    setupUi(this);

    // Ids given here: a group that picks its own searches all its ids for every button.
    int id = 0;
    const QStringList entries = cfg.values(QStringLiteral("CH"));
    for (const QString &entry : entries) {
        QString label, name, colText, rowText;
        QString rest = takeItem(entry, label);
        rest = takeItem(rest, name);
        rest = takeItem(rest, colText);
        takeItem(rest, rowText);
        Ch *c = new Ch(label, name);
        chs.addCh(c);
        ChangeBLayout->addWidget(&c->radio, cellIndex(rowText), cellIndex(colText));
        group.addButton(&c->radio, id++);
    }
    connect(&chs, &Chs::changed, this, &Body::chChanged);

    s_->setVisible(ShowVELM->isChecked());
    connect(ShowVELM, &QCheckBox::toggled, s_, &QWidget::setVisible);
    connect(s_, &Velm::velmIsReady, this, &Body::velmIsReady);
    connect(s_, &Velm::anyAns, this, &Body::anyAns);

    if (cfg.upKeys.contains(QStringLiteral("-V"))) {
        connect(s_, &Velm::log, this, &toDebug);
        connect(s_, &Velm::vlog, this, &toDebug);
    }

    const QString host = cfg.value(QStringLiteral("VELM_IP"), QStringLiteral("localhost"));
    const QString port = cfg.value(QStringLiteral("VELM_PORT"), QStringLiteral("6057"));
    const QString name = cfg.value(QStringLiteral("NAME_ON_VELM"), QStringLiteral("tesvar"));
    const QString keyFile = cfg.value(QStringLiteral("KEY_ON_VELM"), QStringLiteral("tesvar.key"));
    selector = cfg.value(QStringLiteral("Selector"), QStringLiteral("chSelector"));
    s_->hostLE->setText(host);
    s_->portLE->setText(port);
    s_->nameOnVelmLE->setText(name);
    s_->keyFileLE->setText(keyFile);

    s_->connectToVelm();
}

Body::~Body()
{
    // A child leaving the middle of its parent's child list moves the rest of the list,
    // so the buttons, added after the form, would cost a move of every later button each.
    // With the form gone first, each button leaves from the front of the list.
    delete layout();
    delete frame;
}

void Body::velmIsReady() { s_->sendCmd(QString(), selector, QStringLiteral("GetValue")); }

void Body::anyAns(const AMsg &msg)
{
    if (msg.id == 3 && msg.fromNode == selector.section(QLatin1Char('.'), 0, 0))
        ansGetValue(msg);
}

void Body::ansGetValue(const AMsg &msg)
{
    for (Ch *c : std::as_const(chs.chList)) {
        if (c->ch == msg.firstParam) {
            // Checking runs through chChanged, which echoes the value to the selector.
            if (!c->radio.isChecked())
                c->radio.setChecked(true);
            return;
        }
    }
}

void Body::chChanged(const QString &ch, bool f)
{
    if (!f)
        return;
    s_->sendCmd(QString(), selector, QStringLiteral("SetValue %1").arg(ch));
}

void Body::closeEvent(QCloseEvent *event)
{
    Q_UNUSED(event);
    emit finishing();
}
