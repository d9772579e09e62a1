#include "service/ui/servicepage.h"

namespace kv::ui {

ServicePage::ServicePage(QWidget* parent) : QWidget(parent) {}

void ServicePage::BitBtn8Click() {}
void ServicePage::N10Click() {}
void ServicePage::N11Click() {}

}  // namespace kv::ui
