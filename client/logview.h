#pragma once

#include <QColor>
#include <QPlainTextEdit>
#include <QTime>

// The panel's log: the latest lines of the link's log and received-line echo, each with
// its time, in the colour it came with.
class LogView : public QPlainTextEdit
{
    Q_OBJECT
public:
    static constexpr int maxLines = 1000;

    explicit LogView(QWidget *parent = nullptr);

public slots:
    void addLine(const QString &msg, const QColor &c = QColor(0, 0, 0), QTime time = QTime());
};
