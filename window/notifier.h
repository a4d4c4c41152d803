// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>

class QDBusConnection;
class QTimer;
class QWidget;
class VelmLink;

// Desktop notifications while the window is not the active one: a link that was connected
// dropping, its return, and a switch another node made, through the notification service
// on the session bus (org.freedesktop.Notifications). A notification of a kind replaces
// the one before it, so a flapping link shows one; a kind sends at most one per
// minimumGapMs, the latest of what came in between when the gap ends. Summary and body are
// plain text: outside parts through the display rule, and &, < and > escaped for a service
// that reads the body as markup (it says so in GetCapabilities, asked once before the first
// notification). Without a session bus or a service the window goes on as before, and the
// debug output says so once.
class Notifier : public QObject
{
    Q_OBJECT
public:
    enum class Kind { Link, Switch };
    static constexpr int defaultGapMs = 5000;

    Notifier(QWidget *window, VelmLink *link);

    void setMinimumGapMs(int ms) { gapMs = ms; }
    // A change of the selector's value told with its origin.
    void changedBy(const QString &value, const QString &origin);
    // Sends (or holds back until the gap ends) a notification of kind; nothing while the
    // window is active.
    void notify(Kind kind, const QString &summary, const QString &body);
    // Whether the service has failed or the bus is missing: nothing is sent any more.
    bool isOff() const { return off; }
    // text as a body that shows it as it is: &, < and > escaped when markup is read.
    static QString bodyText(const QString &text, bool markup);

private:
    struct Slot
    {
        uint id = 0;
        QString summary;
        QString body;
        QElapsedTimer last;
        QTimer *later = nullptr;
        bool waiting = false;
        bool inFlight = false;
    };
    enum class Markup { Unknown, Asking, Read, NotRead };
    void send(Kind kind);
    void askCapabilities(QDBusConnection &bus);
    void followLink(int state);
    void giveUp(const QString &why);
    Slot &slot(Kind kind) { return kind == Kind::Link ? linkSlot : switchSlot; }

    QWidget *window = nullptr;
    VelmLink *link = nullptr;
    Slot linkSlot;
    Slot switchSlot;
    int gapMs = defaultGapMs;
    bool wasConnected = false;
    bool dropped = false;
    bool off = false;
    Markup markup = Markup::Unknown;
};
