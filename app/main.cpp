#include "body.h"
#include "cfg.h"
#include "startup.h"

#include <QApplication>
#include <QDebug>
#include <QTranslator>

int main(int argc, char *argv[])
{
    // Declared in this order so that they are destroyed after the window, translator last
    // but one and the application object last.
    QApplication app(argc, argv);
    QTranslator translator;

    cfg.parseArgs(argc, argv);
    const QString file = chooseConfigFile(cfg);
    if (!cfg.open(file))
        qDebug() << "Can't open config file" << file;

    const QString programPath = argc > 0 ? QString::fromUtf8(argv[0]) : QString();
    if (wantTranslation(cfg, programPath) && loadTranslation(translator))
        app.installTranslator(&translator);

    Body *body = new Body;
    QObject::connect(body, SIGNAL(finishing()), &app, SLOT(closeAllWindows()));
    body->show();

    const int rc = app.exec();
    delete body;
    return rc;
}
