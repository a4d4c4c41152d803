#include "logview.h"

#include "displaytext.h"

#include <QTime>

LogView::LogView(QWidget *parent)
    : QPlainTextEdit(parent)
{
    setObjectName(QStringLiteral("logView"));
    setReadOnly(true);
    setMaximumBlockCount(maxLines);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    // Room for a handful of lines when it opens.
    setMinimumHeight(fontMetrics().lineSpacing() * 8 + 2 * frameWidth() + 8);
}

void LogView::addLine(const QString &msg, const QColor &c, QTime time)
{
    // Received text is shown as text, controls visible, and cut before it is kept, so one
    // line cannot fill the view and every kept line costs the same.
    const QString text = displayText(msg);
    appendHtml(
        QStringLiteral("<span style=\"color:%1\">%2 %3</span>")
            .arg(c.name(),
                (time.isValid() ? time : QTime::currentTime()).toString(QStringLiteral("HH:mm:ss")),
                text.toHtmlEscaped()));
}
