#include "amsg.h"

#include "itemsplitter.h"

// Registered by name so records travel by value through queued and direct signals alike.
static const int amsgMetaTypeId = qRegisterMetaType<AMsg>("AMsg");

// A line is "from>to cmd param ...": the address item, the command word whose first
// character tells the kind ('@' answer, '_' event, anything else an ask), then the
// parameters. Items are split by takeItem, so double quotes group white space.
bool AMsg::parse(const QString &text)
{
    Q_UNUSED(amsgMetaTypeId);
    valid = false;
    line = text;
    if (line.contains(QLatin1Char('\n')) || line.contains(QLatin1Char('\r'))) {
        line.remove(QLatin1Char('\n'));
        line.remove(QLatin1Char('\r'));
    }

    body = takeItem(line, address);
    const qsizetype gt = address.indexOf(QLatin1Char('>'));
    if (!body.isEmpty() && !address.isEmpty() && gt >= 0) {
        from = address.left(gt);
        to = address.mid(gt + 1);

        const auto split = [](const QString &full, QString &node, QString &ch) {
            const qsizetype dot = full.indexOf(QLatin1Char('.'));
            if (dot >= 0) {
                node = full.left(dot);
                ch = full.mid(dot + 1);
            } else {
                node = full;
            }
        };
        split(from, fromNode, fromCh);
        split(to, toNode, toCh);

        paramText = takeItem(body, cmd);
        QString rest = paramText;
        QString item;
        while (!rest.isEmpty()) {
            rest = takeItem(rest, item);
            params.append(item);
        }
        if (!params.isEmpty())
            firstParam = params.first();

        if (cmd.startsWith(QLatin1Char('@'))) {
            cmd.remove(0, 1);
            kind = 0;
        } else if (cmd.startsWith(QLatin1Char('_'))) {
            cmd.remove(0, 1);
            kind = 1;
        } else {
            kind = 2;
        }
        valid = true;
    }

    fromFull = fromCh.isEmpty() ? fromNode : fromNode + QLatin1Char('.') + fromCh;
    toFull = toCh.isEmpty() ? toNode : toNode + QLatin1Char('.') + toCh;
    return valid;
}
