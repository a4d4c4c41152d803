#pragma once

#include <QList>
#include <QObject>
#include <QString>

class Ch;

// All channels of the window; funnels every channel's change into one signal.
class Chs : public QObject
{
    Q_OBJECT
public:
    explicit Chs(QObject *parent = nullptr);
    ~Chs() override;

    Chs *addCh(Ch *c);

    QList<Ch *> chList;

signals:
    void changed(QString ch, bool f);
};
