#pragma once
// Page "Стаж" of the main window: the length-of-service protocol, its entry and evaluation.

#include <QWidget>

namespace kv::ui {

class ServicePage : public QWidget {
    Q_OBJECT
public:
    explicit ServicePage(QWidget* parent = nullptr);

public slots:
    void BitBtn8Click();  // add the typed period to the protocol (menu "Ввод", Enter)
    void N10Click();      // load a protocol from a text file
    void N11Click();      // save the protocol to a text file
};

}  // namespace kv::ui
