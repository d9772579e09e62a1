// A second yardstick: the minimal window with one line of Russian text, so the cost of loading
// the fonts, which the empty window never pays, shows on its own.

#include <QApplication>
#include <QLabel>

#include "first_paint.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QLabel window(QString::fromUtf8("Калькулятор для Отдела Кадров"));
    window.resize(583, 378);
    QuitOnFirstPaint quit(argc, argv);
    window.installEventFilter(&quit);
    window.show();
    return app.exec();
}
