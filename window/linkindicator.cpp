#include "linkindicator.h"

#include "displaytext.h"
#include "linkstatelook.h"
#include "tlsreason.h"
#include "velm.h"
#include "velmlink.h"

#include <QPainter>
#include <QTextLayout>
#include <QTime>
#include <QTimer>

namespace {
constexpr QLatin1String gap("  ");
constexpr QChar dot(0x25cf);
}

LinkIndicator::LinkIndicator(Velm *panel, const QString &selector, QWidget *parent)
    : QLabel(parent)
    , panel(panel)
    , selector(displayText(selector))
{
    setObjectName(QStringLiteral("linkIndicatorL"));
    // Plain text painted by hand: a rich-text label would carry a whole text document.
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    // State and server on the first line, the reason wrapped on the lines under it; a longer
    // reason is cut rather than widening the window, and the tooltip has it whole.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    setMinimumWidth(0);

    VelmLink *link = panel->link();
    connect(link, &VelmLink::stateChanged, this, &LinkIndicator::refresh);
    // Every part that comes from outside is bounded and made visible as it arrives, so a line
    // costs the same to show whatever a peer or a file put in it.
    connect(link, &VelmLink::reasonChanged, this, [this](const QString &reason) {
        latest = displayText(reason);
        refresh();
    });
    connect(link, &VelmLink::reconnectCountdown, this, [this](int seconds) {
        secondsLeft = seconds;
        refresh();
    });
    // A server that accepts but never speaks: say so, with the seconds waited, until it does.
    greetingTick = new QTimer(this);
    greetingTick->setInterval(1000);
    connect(greetingTick, &QTimer::timeout, this, [this] {
        if (!this->panel->link()->awaitingChallenge())
            greetingTick->stop();
        refresh();
    });
    connect(link, &VelmLink::opened, this, [this] {
        greetingWait.start();
        greetingTick->start();
        refresh();
    });
    refresh();
}

void LinkIndicator::setNote(const QString &note)
{
    latest = QTime::currentTime().toString(QStringLiteral("HH:mm:ss")) + QLatin1Char(' ')
        + displayText(note);
    refresh();
}

QString LinkIndicator::plainText() const { return word + gap + details; }

QColor LinkIndicator::colour() const
{
    // An open connection waiting for the server is on its way, not down.
    const int state = panel->link()->awaitingChallenge() ? int(VelmLink::Connecting)
                                                         : int(panel->link()->state());
    const LinkStateLook *look = LinkStateLook::of(state);
    return look ? look->ink() : palette().color(QPalette::WindowText);
}

void LinkIndicator::refresh()
{
    const VelmLink *link = panel->link();
    const LinkStateLook *look = LinkStateLook::of(link->state());
    if (link->state() == VelmLink::Disconnected && link->awaitingChallenge()
        && greetingWait.isValid())
        word = tr("Connected to %1:%2, waiting for the server's first line (%3 s)")
                   .arg(displayText(panel->host()), displayText(panel->port()))
                   .arg(greetingWait.elapsed() / 1000)
            // A TLS port waits for the node to speak first, for ever in plain TCP.
            + (!link->isEncrypted() && greetingWait.elapsed() >= 2000 ? TlsReason::mayExpectTls()
                                                                      : QString());
    else
        word = look ? look->word() : QString();
    details = tr("%1@%2:%3  selector %4")
                  .arg(displayText(panel->nodeName()), displayText(panel->host()),
                      displayText(panel->port()), selector);
    if (secondsLeft > 0)
        details += gap + tr("reconnecting in %1 s").arg(secondsLeft);
    serverLine = details;
    if (!latest.isEmpty())
        details += gap + latest;
    const QString text = plainText();
    setText(text);
    // The accepted certificate: subject, issuer, expiry and fingerprint, shown as text.
    const QString security = link->security();
    setToolTip(plainToolTip(security.isEmpty() ? text : text + u'\n' + security));
    update();
}

QSize LinkIndicator::sizeHint() const
{
    const QMargins m = contentsMargins();
    return QSize(QLabel::sizeHint().width(),
        m.top() + m.bottom() + (1 + reasonLines) * fontMetrics().lineSpacing());
}

QSize LinkIndicator::minimumSizeHint() const { return QSize(0, sizeHint().height()); }

void LinkIndicator::paintEvent(QPaintEvent *)
{
    // First line: the dot and the state word in the state's colour, then node, server and
    // selector, cut with an ellipsis at the label's width. Under it the latest reason or note,
    // wrapped, its last line cut when it needs more; the tooltip has everything.
    QPainter p(this);
    const QRect r = contentsRect();
    const QFontMetrics fm = fontMetrics();
    int y = r.top() + fm.ascent();
    const QString head = fm.elidedText(dot + QLatin1Char(' ') + word, Qt::ElideRight, r.width());
    p.setPen(colour());
    p.drawText(r.left(), y, head);
    const int headWidth = fm.horizontalAdvance(head);
    p.setPen(palette().color(QPalette::WindowText));
    if (headWidth < r.width())
        p.drawText(r.left() + headWidth, y,
            fm.elidedText(gap + serverLine, Qt::ElideRight, r.width() - headWidth));
    if (latest.isEmpty() || r.width() <= 0)
        return;

    QTextLayout layout(latest, font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QList<QPair<int, int>> spans;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(r.width());
        spans.append({ line.textStart(), line.textLength() });
    }
    layout.endLayout();
    for (int i = 0; i < qMin<int>(reasonLines, int(spans.size())); ++i) {
        y += fm.lineSpacing();
        const bool last = i == reasonLines - 1 && spans.size() > reasonLines;
        const QString part = last ? latest.mid(spans.at(i).first)
                                  : latest.mid(spans.at(i).first, spans.at(i).second);
        p.drawText(r.left(), y, fm.elidedText(part, Qt::ElideRight, r.width()));
    }
}
