// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#include "notifier.h"

#include "displaytext.h"
#include "velmlink.h"
#include "windowlog.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDir>
#include <QFileInfo>
#include <QTimer>
#include <QWidget>

namespace {

// Turns changes of the link and of the selector into desktop notifications sent over D-Bus without
// waiting for an answer. followLink and changedBy word the text, and notify stores it in the slot
// of its kind, then sends it or marks it waiting. Later sends start from the slot's timer or from
// a reply, so the code depends on a running event loop. The capabilities answer must come before
// the first Notify call, and a failure anywhere ends in giveUp, after which the off flag stops
// every path.
const QLatin1String service("org.freedesktop.Notifications");
const QLatin1String path("/org/freedesktop/Notifications");

// A session bus to talk to: named by the environment, or the usual socket. Without one the
// bus library would try to start a bus of its own for this process.
bool sessionBusNamed()
{
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return true;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    // An empty runtime directory is ruled out first, since QDir would take it as the current
    // directory and look for the socket there.
    return !runtime.isEmpty() && QFileInfo::exists(QDir(runtime).filePath(QStringLiteral("bus")));
}

}

Notifier::Notifier(QWidget *window, VelmLink *link)
    : QObject(window)
    , window(window)
    , link(link)
{
    for (Slot *s : { &linkSlot, &switchSlot }) {
        s->later = new QTimer(this);
        s->later->setSingleShot(true);
    }
    // The timer carries only the kind; send reads the slot when it fires, so the text that goes
    // out is the newest one.
    connect(linkSlot.later, &QTimer::timeout, this, [this] { send(Kind::Link); });
    connect(switchSlot.later, &QTimer::timeout, this, [this] { send(Kind::Switch); });
    connect(link, &VelmLink::stateChanged, this, &Notifier::followLink);
}

// The first connection only sets wasConnected and tells nothing, and a link that never connected
// is never told as lost. Connected, two other states, then Connected gives one loss and one
// return. The flags move even when notify drops the text: they follow the link, not what was
// shown.
void Notifier::followLink(int state)
{
    const QString server = displayText(link->host() + QLatin1Char(':') + link->port());
    if (state == VelmLink::Connected) {
        wasConnected = true;
        if (dropped)
            notify(Kind::Link, tr("Tesvar: link back"),
                tr("%1 is connected to %2 again").arg(displayText(link->name()), server));
        dropped = false;
    } else if (wasConnected && !dropped) {
        dropped = true;
        const QString reason = displayText(link->reason());
        notify(Kind::Link, tr("Tesvar: link lost"),
            reason.isEmpty()
                ? tr("%1 is no longer connected to %2").arg(displayText(link->name()), server)
                : tr("%1 is no longer connected to %2: %3")
                      .arg(displayText(link->name()), server, reason));
    }
}

void Notifier::changedBy(const QString &value, const QString &origin)
{
    // A switch without an origin, or made by this node itself, is not news to its user.
    if (origin.isEmpty() || origin == link->name())
        return;
    notify(Kind::Switch, tr("Tesvar: channel switched"),
        tr("%1 switched the selector to %2").arg(displayText(origin), displayText(value)));
}

void Notifier::notify(Kind kind, const QString &summary, const QString &body)
{
    // Returns before the slot is touched, so a text held back earlier stays as it was.
    if (off || window->isActiveWindow())
        return;
    Slot &s = slot(kind);
    s.summary = summary;
    s.body = body;
    // Until the reply comes, s.id is still the previous one (0 at first), and a second call could
    // not replace the first.
    if (s.inFlight) {
        // Sent once the id to replace is known.
        s.waiting = true;
        return;
    }
    // With a gap of 5000 ms and the last call 1200 ms ago, the timer runs 3800 ms. Another text at
    // 3000 ms finds it active and only replaces the slot's text, so the send is not pushed back.
    if (s.last.isValid() && s.last.elapsed() < gapMs) {
        s.waiting = true;
        if (!s.later->isActive())
            s.later->start(int(gapMs - s.last.elapsed()));
        return;
    }
    send(kind);
}

void Notifier::send(Kind kind)
{
    Slot &s = slot(kind);
    s.waiting = false;
    if (off)
        return;
    if (!sessionBusNamed()) {
        giveUp(QStringLiteral("no session bus"));
        return;
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        giveUp(QStringLiteral("no session bus: %1").arg(bus.lastError().message()));
        return;
    }
    // This moves markup to Asking, so the next test holds in the same call: the first notification
    // always waits for the answer.
    if (markup == Markup::Unknown)
        askCapabilities(bus);
    if (markup == Markup::Asking) {
        // Sent once the service has said how it reads a body.
        s.waiting = true;
        return;
    }
    QDBusMessage call
        = QDBusMessage::createMethodCall(service, path, service, QStringLiteral("Notify"));
    const QVariantMap hints { { QStringLiteral("desktop-entry"), QStringLiteral("tesvar") } };
    // The summary is plain text by the protocol; the body may be read as markup.
    call << QStringLiteral("Tesvar") << s.id << QStringLiteral("tesvar") << s.summary
         << bodyText(s.body, markup != Markup::NotRead) << QStringList() << hints << -1;
    s.inFlight = true;
    // The gap counts from the call, not from its reply.
    s.last.start();
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
        [this, kind](QDBusPendingCallWatcher *w) {
            w->deleteLater();
            Slot &done = slot(kind);
            // Cleared before the error check, so a failed call does not leave the slot in flight.
            done.inFlight = false;
            const QDBusPendingReply<uint> reply = *w;
            if (reply.isError()) {
                giveUp(reply.error().message());
                return;
            }
            done.id = reply.value();
            // A reply after 1200 ms leaves 3800 ms of a 5000 ms gap; one after 7000 ms gives 0,
            // and the timer fires on the next pass of the event loop.
            if (done.waiting && !done.later->isActive())
                done.later->start(int(qMax<qint64>(0, gapMs - done.last.elapsed())));
        });
}

void Notifier::askCapabilities(QDBusConnection &bus)
{
    // Set before the call goes out, so that a send of the other kind meanwhile waits instead of
    // asking again.
    markup = Markup::Asking;
    const QDBusMessage call
        = QDBusMessage::createMethodCall(service, path, service, QStringLiteral("GetCapabilities"));
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        const QDBusPendingReply<QStringList> reply = *w;
        if (reply.isError()) {
            giveUp(reply.error().message());
            return;
        }
        markup
            = reply.value().contains(QLatin1String("body-markup")) ? Markup::Read : Markup::NotRead;
        // Both kinds may have been held back while the answer was pending; each sends its latest
        // text.
        for (const Kind kind : { Kind::Link, Kind::Switch }) {
            const Slot &s = slot(kind);
            if (s.waiting && !s.inFlight && !s.later->isActive())
                send(kind);
        }
    });
}

QString Notifier::bodyText(const QString &text, bool markup)
{
    if (!markup)
        return text;
    QString escaped;
    escaped.reserve(text.size());
    // One pass over the source characters, so the ampersand of an escape just added is not escaped
    // again.
    for (const QChar c : text) {
        if (c == u'&')
            escaped += QLatin1String("&amp;");
        else if (c == u'<')
            escaped += QLatin1String("&lt;");
        else if (c == u'>')
            escaped += QLatin1String("&gt;");
        else
            escaped += c;
    }
    return escaped;
}

void Notifier::giveUp(const QString &why)
{
    if (off)
        return;
    // A reply still under way may start a timer again after this; send tests off and returns.
    off = true;
    linkSlot.later->stop();
    switchSlot.later->stop();
    qCDebug(lcWindow).noquote() << QStringLiteral("Notifications: none sent: %1").arg(why);
}
