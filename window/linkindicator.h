#pragma once

#include <QColor>
#include <QElapsedTimer>
#include <QLabel>
#include <QString>

class QTimer;
class Velm;

// One line under the channels that tells the link's state whether or not the panel is
// shown: the state in its colour, node and server, the selector, and the latest reason
// or note with its time.
class LinkIndicator : public QLabel
{
    Q_OBJECT
public:
    LinkIndicator(Velm *panel, const QString &selector, QWidget *parent = nullptr);

    // A note about the channels (a click that could not be sent, an unknown value); it
    // stands until the next reason or note.
    void setNote(const QString &note);
    // A window locked against switching: the word after the state.
    void setLocked(bool on);
    // The whole line as plain text; the tooltip shows it as it is.
    QString plainText() const;
    // The state word alone, as painted in the state's colour at the start of the line.
    QString stateWord() const { return word; }
    // The colour the dot and the state word are drawn in now.
    QColor colour() const;

    // Room for the first line and the reason's lines under it.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    static constexpr int reasonLines = 2;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void refresh();

    Velm *panel = nullptr;
    QString selector;
    QString latest;
    // The line in two parts: the state word, and what follows it.
    QString word;
    QString details;
    // What the first line shows after the state word: details without the reason.
    QString serverLine;
    int secondsLeft = 0;
    bool locked = false;
    // How long an open connection has waited for the server's first line.
    QTimer *greetingTick = nullptr;
    QElapsedTimer greetingWait;
};
