#include "linkstatelook.h"

#include "velmlink.h"

#include <QCoreApplication>

namespace {
// In the order of the link's state numbers. The sheets are the label's pale backgrounds; the ink
// is strong enough to read as text on the window's own background.
constexpr LinkStateLook looks[] = {
    { QT_TRANSLATE_NOOP("ConnectStat", "Disconnected"), QT_TRANSLATE_NOOP("ConnectStat", "Connect"),
        "background-color: rgb(176, 192, 192);", "background-color: rgb(96, 255, 181);",
        qRgb(200, 40, 40) },
    { QT_TRANSLATE_NOOP("ConnectStat", "Connecting"),
        QT_TRANSLATE_NOOP("ConnectStat", "Connecting"), "background-color: rgb(255, 243, 162);",
        "background-color: rgb(240, 240, 240);", qRgb(200, 140, 0) },
    { QT_TRANSLATE_NOOP("ConnectStat", "Connected"), QT_TRANSLATE_NOOP("ConnectStat", "Disconnect"),
        "background-color: rgb(211, 255, 241);", "background-color: rgb(255, 255, 128);",
        qRgb(0, 150, 80) },
};
static_assert(VelmLink::Disconnected == 0 && VelmLink::Connecting == 1 && VelmLink::Connected == 2,
    "the looks are indexed by the link's state numbers");
}

const LinkStateLook *LinkStateLook::of(int s)
{
    return s >= 0 && s < int(std::size(looks)) ? &looks[s] : nullptr;
}

QString LinkStateLook::word() const
{
    return QCoreApplication::translate("ConnectStat", wordSource);
}

QString LinkStateLook::buttonText() const
{
    return QCoreApplication::translate("ConnectStat", buttonSource);
}
