#pragma once

#include <QObject>
#include <QRadioButton>
#include <QString>

// One channel: the name exchanged with the selector and its radio button.
class Ch : public QObject
{
    Q_OBJECT
public:
    explicit Ch(
        const QString &text = QString(), const QString &ch = QString(), QObject *parent = nullptr);

    QString ch;
    QRadioButton radio;

signals:
    void changed(QString ch, bool f);

private slots:
    void toggled(bool f);
};
