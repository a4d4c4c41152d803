#include "linkindicator.h"

#include "velm.h"
#include "velmlink.h"

#include <QTime>

LinkIndicator::LinkIndicator(Velm *panel, const QString &selector, QWidget *parent)
    : QLabel(parent)
    , panel(panel)
    , selector(selector)
{
    setObjectName(QStringLiteral("linkIndicatorL"));
    setTextFormat(Qt::RichText);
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

void LinkIndicator::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    refresh();
}

void LinkIndicator::refresh()
{
    const int state = panel->link()->state();
    const QString text = plainText();
    // Cut to the width with an ellipsis, so a narrow window still shows where it was cut;
    // the tooltip has the whole line.
    const QString dot = QStringLiteral("\u25cf ");
    const int room = width() - fontMetrics().horizontalAdvance(dot) - 4;
    const QString shown = fontMetrics().elidedText(text, Qt::ElideRight, qMax(room, 0));
    // The dot and the state word carry the state's colour; the rest is plain.
    qsizetype stateEnd = shown.indexOf(QLatin1String("  "));
    if (stateEnd < 0)
        stateEnd = shown.size();
    setText(QStringLiteral("<span style=\"color:%1\">%2%3</span>%4")
                .arg(stateColour(state).name(), dot, shown.left(stateEnd).toHtmlEscaped(),
                    shown.mid(stateEnd).toHtmlEscaped().replace(
                        QLatin1String("  "), QLatin1String("&nbsp;&nbsp;"))));
    setToolTip(text);
}
