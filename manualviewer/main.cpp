// Leafshow, the viewer of the suite's manuals. Several copies may run at once.
#include <QCoreApplication>

#include "manualviewer/LeafshowApp.h"
#include "platform/ui/Application.h"
#include "platform/ui/QtText.h"

int main(int argc, char** argv) {
    platform::ui::TApplication app(argc, argv);
    QCoreApplication::setApplicationName("Leafshow");
    manualviewer::TLeafshowApp form(platform::ui::FromQString(QCoreApplication::applicationFilePath()));
    form.show();
    return app.exec();
}
