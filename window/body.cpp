#include "body.h"
#include "ui_body.h"
#include "windowlog.h"

#include "cfg.h"
#include "ch.h"
#include "displaytext.h"
#include "itemsplitter.h"
#include "linkindicator.h"
#include "linkstatelook.h"
#include "velm.h"
#include "velmlink.h"

#include <QCloseEvent>
#include <QDebug>
#include <QLabel>
#include <QPainter>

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

// A terminal line per message, shown like any outside text: controls escaped, so a received
// line can neither break the line nor drive the terminal, and bounded in length.
static void toDebug(const QString &msg) { qCDebug(lcWire).noquote() << displayText(msg); }

namespace {
struct ConfigSource
{
    QString file;
    bool read = false;
    QStringList places;
};
ConfigSource &configSource()
{
    static ConfigSource source;
    return source;
}
}

void Body::setConfigSource(const QString &file, bool read, const QStringList &places)
{
    configSource() = ConfigSource { file, read, places };
}

Body::Body(QWidget *parent)
    : QFrame(parent)
    , ui(new Ui::Body)
{
    ui->setupUi(this);
    gridLayout = ui->gridLayout;
    frame = ui->frame;
    ShowVELM = ui->ShowVELM;
    s_ = ui->s_;
    ChangeBLayout = ui->ChangeBLayout;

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

    // -v asks for the wire lines; QT_LOGGING_RULES can ask for them too.
    if (cfg.upKeys.contains(QStringLiteral("-V")))
        QLoggingCategory::setFilterRules(QStringLiteral("tesvar.wire.debug=true"));
    if (lcWire().isDebugEnabled()) {
        connect(s_, &Velm::log, this, &toDebug);
        connect(s_, &Velm::vlog, this, &toDebug);
    }

    const QString host = cfg.value(QStringLiteral("VELM_IP"), QStringLiteral("localhost"));
    const QString port = cfg.value(QStringLiteral("VELM_PORT"), QStringLiteral("6057"));
    const QString name = cfg.value(QStringLiteral("NAME_ON_VELM"), QStringLiteral("tesvar"));
    const QString keyFile = cfg.value(QStringLiteral("KEY_ON_VELM"), QStringLiteral("tesvar.key"));
    selector = cfg.value(QStringLiteral("Selector"), QStringLiteral("chSelector"));
    s_->setHost(host);
    s_->setPort(port);
    s_->setNodeName(name);
    s_->setKeyFile(keyFile);
    // Old peers may still expect Latin-1 lines.
    if (cfg.value(QStringLiteral("VELM_ENCODING"), QString())
            .compare(QLatin1String("Latin-1"), Qt::CaseInsensitive)
        == 0)
        s_->link()->setEncoding(VelmLink::Encoding::Latin1);

    // Automatic reconnection is off unless the key gives a number of seconds.
    bool ok = false;
    const int retry = cfg.value(QStringLiteral("VELM_RECONNECT"), QString()).trimmed().toInt(&ok);
    if (ok && retry > 0)
        s_->link()->setReconnectDelay(retry);

    // Under the window's own rows: the link's state, shown whether or not the panel is.
    indicator = new LinkIndicator(s_, selector, this);
    gridLayout->addWidget(indicator, 2, 0);
    connect(s_->link(), &VelmLink::stateChanged, this,
        [this](int state) { markLive(state == VelmLink::Connected); });

    if (chs.chList.isEmpty()) {
        const ConfigSource &source = configSource();
        QString text;
        if (source.read)
            text = tr("No channels: %1 has no CH entries.").arg(source.file);
        else if (!source.places.isEmpty())
            text = tr("No channels: no configuration file at %1.")
                       .arg(source.places.join(tr(" or ")));
        else
            text = tr("No channels: the configuration has no CH entries.");
        noChannelsL = new QLabel(text, this);
        noChannelsL->setObjectName(QStringLiteral("noChannelsL"));
        noChannelsL->setWordWrap(true);
        ChangeBLayout->addWidget(noChannelsL, 0, 0);
    }
    markLive(false);

    s_->connectToVelm();
}

Body::~Body()
{
    // A child leaving the middle of its parent's child list moves the rest of the list,
    // so the buttons, added after the form, would cost a move of every later button each.
    // With the form gone first, each button leaves from the front of the list.
    delete layout();
    delete frame;
    delete ui;
}

// While the link is not ready the buttons stay usable but say that they may not show the
// selector's value; the frame around them is painted by paintEvent.
void Body::markLive(bool live)
{
    channelsLive = live;
    const QString tip = live ? QString()
                             : tr("Not connected: the selector's value is unknown, and a click "
                                  "is not sent.");
    for (Ch *c : std::as_const(chs.chList))
        c->radio.setToolTip(tip);
    update();
}

void Body::paintEvent(QPaintEvent *event)
{
    QFrame::paintEvent(event);
    if (channelsLive || chs.chList.isEmpty())
        return;
    QPainter p(this);
    const LinkStateLook *look = LinkStateLook::of(s_->link()->state());
    QPen pen(look ? look->ink() : palette().color(QPalette::WindowText), 2, Qt::DashLine);
    p.setPen(pen);
    p.drawRect(ChangeBLayout->geometry().adjusted(-3, -3, 2, 2));
}

void Body::velmIsReady() { s_->sendCmd(QString(), selector, QStringLiteral("GetValue")); }

void Body::anyAns(const AMsg &msg)
{
    if (msg.id == CmdTable::GetValue && msg.fromNode == selector.section(QLatin1Char('.'), 0, 0))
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
    indicator->setNote(
        tr("the selector reports '%1': no such channel").arg(displayText(msg.firstParam)));
}

void Body::chChanged(const QString &ch, bool f)
{
    if (!f)
        return;
    s_->sendCmd(QString(), selector, QStringLiteral("SetValue %1").arg(ch));
    // Nothing is queued: the next ready state asks the selector again.
    if (!s_->isConnected())
        indicator->setNote(tr("SetValue %1 not sent: not connected").arg(displayText(ch)));
}

void Body::closeEvent(QCloseEvent *event)
{
    Q_UNUSED(event);
    emit finishing();
}
