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

        const auto split = [](QStringView full, QString &node, QString &ch) {
            const qsizetype dot = full.indexOf(QLatin1Char('.'));
            if (dot >= 0) {
                node = full.first(dot).toString();
                ch = full.sliced(dot + 1).toString();
            } else {
                node = full.toString();
            }
        };
        split(fromView, fromNode, fromCh);
        split(toView, toNode, toCh);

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
            kind = 0;
        } else if (cmdView.startsWith(QLatin1Char('_'))) {
            cmd = cmdView.sliced(1).toString();
            kind = 1;
        } else {
            cmd = cmdView.toString();
            kind = 2;
        }
        valid = true;
    }

    fromFull = fromCh.isEmpty() ? fromNode : fromNode + QLatin1Char('.') + fromCh;
    toFull = toCh.isEmpty() ? toNode : toNode + QLatin1Char('.') + toCh;
    return valid;
}
