// SPDX-FileCopyrightText: 2026 The tesvar developers
//
// SPDX-License-Identifier: MIT

#include "amsg.h"

#include "itemsplitter.h"

// Registered by name so records travel by value through queued and direct signals alike.
static const int amsgMetaTypeId = qRegisterMetaType<AMsg>("AMsg");

// A line is "from>to cmd param ...": the address item, the command word whose first
// character tells the kind ('@' answer, '_' event, anything else an ask), then the
// parameters. Items are split by takeItem, so double quotes group white space.
bool AMsg::parse(const QString &text) { return parse(QString(text)); }

bool AMsg::parse(QString &&text)
{
    Q_UNUSED(amsgMetaTypeId);
    valid = false;
    line = std::move(text);
    // Usually the line end is the only CR/LF: cut it off in place.
    qsizetype end = line.size();
    while (
        end > 0 && (line.at(end - 1) == QLatin1Char('\n') || line.at(end - 1) == QLatin1Char('\r')))
        --end;
    const QStringView head = QStringView(line).first(end);
    if (head.contains(QLatin1Char('\n')) || head.contains(QLatin1Char('\r'))) {
        line.remove(QLatin1Char('\n'));
        line.remove(QLatin1Char('\r'));
    } else if (end < line.size()) {
        line.truncate(end);
    }

    // Split on views of the line and build only the strings the record keeps.
    QStringView addressView;
    const QStringView bodyView = takeItem(QStringView(line), addressView);
    address = addressView.toString();
    body = bodyView.toString();
    const qsizetype gt = addressView.indexOf(QLatin1Char('>'));
    if (!bodyView.isEmpty() && !addressView.isEmpty() && gt >= 0) {
        const QStringView fromView = addressView.first(gt);
        const QStringView toView = addressView.sliced(gt + 1);
        from = fromView.toString();
        to = toView.toString();

        const auto split = [](const QString &full, QString &node, QString &ch) {
            const qsizetype dot = full.indexOf(QLatin1Char('.'));
            if (dot >= 0) {
                node = full.first(dot);
                ch = full.sliced(dot + 1);
            } else {
                node = full; // shared, not copied
            }
        };
        split(from, fromNode, fromCh);
        split(to, toNode, toCh);

        QStringView cmdView;
        QStringView rest = takeItem(bodyView, cmdView);
        paramText = rest.toString();
        QStringView item;
        while (!rest.isEmpty()) {
            rest = takeItem(rest, item);
            params.append(item.toString());
        }
        if (!params.isEmpty())
            firstParam = params.first();

        if (cmdView.startsWith(QLatin1Char('@'))) {
            cmd = cmdView.sliced(1).toString();
            kind = Answer;
        } else if (cmdView.startsWith(QLatin1Char('_'))) {
            cmd = cmdView.sliced(1).toString();
            kind = Event;
        } else {
            cmd = cmdView.toString();
            kind = Ask;
        }
        valid = true;
    }

    // The full address is the one the line gave, unless its channel is empty ("node."):
    // shared, not rebuilt.
    fromFull = fromCh.isEmpty() ? fromNode : from;
    toFull = toCh.isEmpty() ? toNode : to;
    return valid;
}
