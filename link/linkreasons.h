// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#pragma once

#include <QCoreApplication>
#include <QString>

// Why a link is in its state, in the user's words: the texts behind VelmLink::reason(),
// translated under the link's name.
class LinkReasons
{
    Q_DECLARE_TR_FUNCTIONS(VelmLink)

public:
    // Before an attempt.
    static QString portOutOfRange(const QString &portText);
    static QString portNotNumber(const QString &portText);
    // An attempt failed before the link opened.
    static QString attemptFailed(const QString &error, const QString &target);

    // The handshake.
    static QString noKeyFile(const QString &path, const QString &why);
    static QString keyFileSkipped(const QString &path, const QString &why);
    static QString keyFileEmpty(const QString &path);
    static QString keySent();
    static QString noConfirmationWithin(int ms);
    // The server's refusal: its own words after "System>NAME Er: ", or its whole line.
    static QString refused(const QString &line, const QString &nodeName);
    static QString connected(const QString &target, const QString &nodeName);

    // The drop, by where the link was.
    static QString disconnectedByUser();
    static QString serverClosed();
    static QString closedBeforeConfirming();
    static QString closedBeforeFirstLine();
    // This side closed the connection.
    static QString lineTooLong(qsizetype bound);
};
