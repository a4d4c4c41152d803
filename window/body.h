#pragma once

#include "amsg.h"
#include "chs.h"
#include "ui_body.h"

#include <QButtonGroup>
#include <QFrame>
#include <QString>

class QCloseEvent;

// The main window: channel buttons kept in step with the selector node, and the bus panel.
class Body : public QFrame, private Ui_Body
{
    Q_OBJECT
public:
    explicit Body(QWidget *parent = nullptr);
    ~Body() override;

signals:
    void finishing();

private slots:
    void velmIsReady();
    void anyAns(const AMsg &msg);
    void ansGetValue(const AMsg &msg);
    void chChanged(const QString &ch, bool f);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    QString selector;
    Chs chs;
    // After chs, so it goes first: a button leaving its group costs a search of the group.
    QButtonGroup group;
};
