// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#include "logcapture.h"

#include <QtGlobal>

namespace {
Q_GLOBAL_STATIC(QStringList, captured)
QtMessageHandler previous = nullptr;

// Qt takes a plain function here, so the list and the previous handler live at file scope. Debug
// messages stop here; other types are passed on.
void handler(QtMsgType type, const QMessageLogContext &context, const QString &msg)
{
    if (type == QtDebugMsg)
        captured->append(msg);
    else if (previous)
        previous(type, context, msg);
}
}

LogCapture::LogCapture()
{
    captured->clear();
    // Captures must not overlap, because they would share this one saved handler.
    previous = qInstallMessageHandler(handler);
}

LogCapture::~LogCapture() { qInstallMessageHandler(previous); }

QStringList LogCapture::lines() const { return *captured; }

void LogCapture::clear() { captured->clear(); }

bool LogCapture::contains(const QString &line) const { return captured->contains(line); }
