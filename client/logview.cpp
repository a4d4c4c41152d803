#include "logview.h"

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
    // Received text is shown as text: escaped, and cut so one line cannot fill the view.
    QString text = msg.size() > 2000 ? msg.left(2000) + QChar(0x2026) : msg;
    appendHtml(
        QStringLiteral("<span style=\"color:%1\">%2 %3</span>")
            .arg(c.name(),
                (time.isValid() ? time : QTime::currentTime()).toString(QStringLiteral("HH:mm:ss")),
                text.toHtmlEscaped()));
}
