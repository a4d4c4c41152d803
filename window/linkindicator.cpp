// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#include "linkindicator.h"

#include "displaytext.h"
#include "linkstatelook.h"
#include "tlsreason.h"
#include "velmlink.h"

#include <QPainter>
#include <QTextLayout>
#include <QTime>
#include <QTimer>

namespace {
constexpr QLatin1String gap("  ");
constexpr QChar dot(0x25cf);
}

LinkIndicator::LinkIndicator(VelmLink *link, const QString &selector, QWidget *parent)
    : QLabel(parent)
    , link(link)
    , selector(displayText(selector))
{
    setObjectName(QStringLiteral("linkIndicatorL"));
    // Plain text painted by hand: a rich-text label would carry a whole text document.
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    // As wide as its urgent lines need; a longer reason wraps and is cut rather than widening
    // the window, and the tooltip has it whole.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);

    connect(link, &VelmLink::stateChanged, this, &LinkIndicator::refresh);
    connect(link, &VelmLink::shownStateChanged, this, &LinkIndicator::refresh);
    // Every part that comes from outside is bounded and made visible as it arrives, so a line
    // costs the same to show whatever a peer or a file put in it.
    // A reason ends the note that came before it.
    connect(link, &VelmLink::reasonChanged, this, [this](const QString &reason) {
        reasonLine = displayText(reason);
        note.clear();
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
        if (!this->link->awaitingChallenge())
            greetingTick->stop();
        refresh();
    });
    connect(link, &VelmLink::opened, this, [this] {
        greetingWait.start();
        greetingTick->start();
        refresh();
    });
    refresh();
    neededWidth = urgentWidth();
}

void LinkIndicator::setNote(const QString &text)
{
    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString &l : lines)
        l = displayText(l);
    note = QTime::currentTime().toString(QStringLiteral("HH:mm:ss")) + QLatin1Char(' ')
        + lines.join(QLatin1Char('\n'));
    refresh();
}

void LinkIndicator::dropNote(const QString &text)
{
    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString &l : lines)
        l = displayText(l);
    if (note.section(QLatin1Char(' '), 1) != lines.join(QLatin1Char('\n')))
        return;
    note.clear();
    refresh();
}

void LinkIndicator::setLocked(bool on)
{
    locked = on;
    refresh();
}

QString LinkIndicator::plainText() const
{
    QString first = word;
    if (!next.isEmpty())
        first += gap + next;
    QStringList lines { first };
    if (!latest.isEmpty())
        lines << latest;
    lines << names;
    return lines.join(QLatin1Char('\n'));
}

QColor LinkIndicator::colour() const
{
    const LinkStateLook *look = LinkStateLook::of(link->shownState());
    return look ? look->ink() : palette().color(QPalette::WindowText);
}

void LinkIndicator::refresh()
{
    const LinkStateLook *look = LinkStateLook::of(link->shownState());
    word = look ? look->word() : QString();
    QString hint;
    if (!link->refusalAhead().isEmpty()) {
        // Whatever the server does now, it is not going to let this node in: no count of the
        // seconds waited for it, which would read as hope.
        next = tr("the server will refuse this node");
    } else if (link->awaitingChallenge() && greetingWait.isValid()) {
        next = tr("waiting for the server's first line (%1 s)").arg(greetingWait.elapsed() / 1000);
        // A TLS port waits for the node to speak first, for ever in plain TCP. The hint goes
        // with the reasons, which wrap: at the end of the first line it would be cut.
        if (!link->isEncrypted() && greetingWait.elapsed() >= VelmLink::tlsHintAfterMs)
            hint = TlsReason::portMayExpectTls();
    } else if (secondsLeft > 0 && link->state() == VelmLink::Disconnected)
        next = tr("reconnecting in %1 s").arg(secondsLeft);
    else
        next.clear();
    if (locked)
        next = next.isEmpty() ? tr("locked") : tr("locked") + gap + next;
    latest = hint.isEmpty() || reasonLine.isEmpty() ? hint + reasonLine
                                                    : hint + QLatin1Char('\n') + reasonLine;
    if (!note.isEmpty())
        latest += (latest.isEmpty() ? QString() : QStringLiteral("\n")) + note;
    names = tr("%1@%2:%3  selector %4")
                .arg(displayText(link->name()), displayText(link->host()),
                    displayText(link->port()), selector);
    const QString text = plainText();
    setText(text);
    // The accepted certificate: subject, issuer, expiry and fingerprint, shown as text.
    const QString security = link->security();
    setToolTip(plainToolTip(security.isEmpty() ? text : text + u'\n' + security));
    const int lines = int(reasonAt(contentsRect().width()).size());
    if (lines != shownLines) {
        shownLines = lines;
        updateGeometry();
    }
    update();
    emit changed();
}

int LinkIndicator::urgentWidth() const
{
    const QFontMetrics fm = fontMetrics();
    int wordWidth = 0;
    for (int s = 0; const LinkStateLook *look = LinkStateLook::of(s); ++s)
        wordWidth = qMax(wordWidth, fm.horizontalAdvance(look->word()));
    const int nextWidth
        = qMax(fm.horizontalAdvance(tr("waiting for the server's first line (%1 s)").arg(99)),
            fm.horizontalAdvance(tr("reconnecting in %1 s").arg(60)));
    const int first
        = fm.horizontalAdvance(QString(dot) + QLatin1Char(' ') + gap) + wordWidth + nextWidth;
    const QMargins m = contentsMargins();
    // A pixel or two more: a width measured in whole pixels may round below the painted one.
    return qMax(first, fm.horizontalAdvance(names)) + m.left() + m.right() + 4;
}

QStringList LinkIndicator::reasonAt(int width) const
{
    QStringList shown;
    if (latest.isEmpty() || width <= 0)
        return shown;
    const QFontMetrics fm = fontMetrics();
    const QStringList paragraphs = latest.split(QLatin1Char('\n'));
    for (qsizetype p = 0; p < paragraphs.size(); ++p) {
        const QString &text = paragraphs.at(p);
        QTextLayout layout(text, font());
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            if (shown.size() == reasonLines - 1) {
                // The last line there is room for: the rest of this paragraph, and a mark when
                // more follows.
                QString rest = text.mid(line.textStart());
                const bool more = line.textStart() + line.textLength() < text.size()
                    || p + 1 < paragraphs.size();
                if (more && fm.horizontalAdvance(rest) <= width)
                    rest += QChar(0x2026);
                shown << fm.elidedText(rest, Qt::ElideRight, width);
                layout.endLayout();
                return shown;
            }
            shown << text.mid(line.textStart(), line.textLength());
        }
        layout.endLayout();
    }
    return shown;
}

int LinkIndicator::heightForWidth(int width) const
{
    const QMargins m = contentsMargins();
    const int lines = 2 + int(reasonAt(width - m.left() - m.right()).size());
    return m.top() + m.bottom() + lines * fontMetrics().lineSpacing();
}

QSize LinkIndicator::sizeHint() const
{
    const int w = qMax(neededWidth, width());
    return QSize(neededWidth, heightForWidth(w));
}

QSize LinkIndicator::minimumSizeHint() const
{
    return QSize(neededWidth, heightForWidth(qMax(neededWidth, width())));
}

void LinkIndicator::paintEvent(QPaintEvent *)
{
    // First line: the dot and the state word in the state's colour, then what happens next.
    // Under it the latest reason or note, wrapped; last the names. Each line is cut with an
    // ellipsis at the label's width; the tooltip has everything.
    QPainter p(this);
    const QRect r = contentsRect();
    if (r.width() <= 0)
        return;
    const QFontMetrics fm = fontMetrics();
    int y = r.top() + fm.ascent();
    const QString head = fm.elidedText(dot + QLatin1Char(' ') + word, Qt::ElideRight, r.width());
    p.setPen(colour());
    p.drawText(r.left(), y, head);
    const int headWidth = fm.horizontalAdvance(head);
    p.setPen(palette().color(QPalette::WindowText));
    if (headWidth < r.width() && !next.isEmpty())
        p.drawText(r.left() + headWidth, y,
            fm.elidedText(gap + next, Qt::ElideRight, r.width() - headWidth));
    for (const QString &line : reasonAt(r.width())) {
        y += fm.lineSpacing();
        p.drawText(r.left(), y, line);
    }
    y += fm.lineSpacing();
    p.drawText(r.left(), y, fm.elidedText(names, Qt::ElideRight, r.width()));
}
