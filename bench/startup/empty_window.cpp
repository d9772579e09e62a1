// The yardstick for the start-up of kronvel: a minimal Qt program that opens an empty window,
// waits for its first paint and quits.

#include <QApplication>
#include <QWidget>

#include "first_paint.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.resize(583, 378);
    QuitOnFirstPaint quit(argc, argv);
    window.installEventFilter(&quit);
    window.show();
    return app.exec();
}
