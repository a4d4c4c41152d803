#include "linkindicator.h"

#include "velm.h"
#include "velmlink.h"

#include "displaytext.h"

#include <QPainter>
#include <QTime>
#include <QTimer>

LinkIndicator::LinkIndicator(Velm *panel, const QString &selector, QWidget *parent)
    : QLabel(parent)
    , panel(panel)
    , selector(selector)
{
    setObjectName(QStringLiteral("linkIndicatorL"));
    // Plain text painted by hand: a rich-text label would carry a whole text document.
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    // A long reason is cut rather than widening the window; the tooltip has it whole.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    setMinimumWidth(0);

    VelmLink *link = panel->link();
    connect(link, &VelmLink::stateChanged, this, &LinkIndicator::refresh);
    connect(link, &VelmLink::reasonChanged, this, [this](const QString &reason) {
        latest = reason;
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
    latest = QTime::currentTime().toString(QStringLiteral("HH:mm:ss")) + QLatin1Char(' ') + note;
    refresh();
}

QColor LinkIndicator::stateColour(int state)
{
    switch (state) {
    case VelmLink::Connected:
        return QColor(0, 150, 80);
    case VelmLink::Connecting:
        return QColor(200, 140, 0);
    default:
        return QColor(200, 40, 40);
    }
}

QString LinkIndicator::plainText() const
{
    QString stateText;
    switch (panel->link()->state()) {
    case VelmLink::Connected:
        stateText = tr("Connected");
        break;
    case VelmLink::Connecting:
        stateText = tr("Connecting");
        break;
    default:
        if (panel->link()->awaitingChallenge() && greetingWait.isValid())
            stateText = tr("Connected to %1:%2, waiting for the server's first line (%3 s)")
                            .arg(displayText(panel->host()), displayText(panel->port()))
                            .arg(greetingWait.elapsed() / 1000);
        else
            stateText = tr("Disconnected");
        break;
    }
    QString text = tr("%1  %2@%3:%4  selector %5")
                       .arg(stateText, panel->nodeName(), panel->host(), panel->port(), selector);
    if (secondsLeft > 0)
        text += QLatin1String("  ") + tr("reconnecting in %1 s").arg(secondsLeft);
    if (!latest.isEmpty())
        text += QLatin1String("  ") + latest;
    return text;
}

QColor LinkIndicator::colour() const
{
    // An open connection waiting for the server is on its way, not down.
    if (panel->link()->awaitingChallenge())
        return stateColour(VelmLink::Connecting);
    return stateColour(panel->link()->state());
}

void LinkIndicator::refresh()
{
    const QString text = plainText();
    setText(text);
    setToolTip(text);
    update();
}

void LinkIndicator::paintEvent(QPaintEvent *)
{
    // The dot and the state word in the state's colour, the rest plain, cut with an
    // ellipsis at the label's width; the tooltip has the whole line.
    QPainter p(this);
    const QRect r = contentsRect();
    const QFontMetrics fm = fontMetrics();
    const QString line = QStringLiteral("\u25cf ") + text();
    const QString shown = fm.elidedText(line, Qt::ElideRight, r.width());
    qsizetype stateEnd = shown.indexOf(QLatin1String("  "));
    if (stateEnd < 0)
        stateEnd = shown.size();
    const QString head = shown.left(stateEnd);
    const int y = r.top() + (r.height() - fm.height()) / 2 + fm.ascent();
    p.setPen(colour());
    p.drawText(r.left(), y, head);
    p.setPen(palette().color(QPalette::WindowText));
    p.drawText(r.left() + fm.horizontalAdvance(head), y, shown.mid(stateEnd));
}
