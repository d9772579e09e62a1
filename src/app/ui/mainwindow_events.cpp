// The main window's buttons (the about box, closing), its closing (the protocol typed on the
// service page and the settings saved first, the unsaved marks last), its size that follows what
// the page on show needs, and the events it answers: the first paint, which starts the deferred
// start-up, the first activation, which runs one calculation, and a later one, which looks for
// holidays another program saved.

#include "app/ui/mainwindow.h"

#include <algorithm>

#include <QAction>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QEvent>
#include <QLayout>
#include <QMenu>
#include <QTabWidget>
#include <QTimer>

#include "app/ui/aboutbox.h"
#include "calculator/ui/calcpage.h"
#include "prodcal/ui/holidayspage.h"
#include "service/ui/servicepage.h"
#include "settings/settings.h"
#include "widgets/ui/dialogs.h"
#include "widgets/ui/formats.h"
#include "widgets/ui/qtext.h"

namespace kv::ui {

void TForm1::BitBtn1Click() {
    if (!aboutBox_) return;
    if (TAboutBox* about = aboutBox_()) about->ShowAbout();
}

void TForm1::BitBtn2Click() {
    close();
}

bool TForm1::FormCloseQuery() {
    // Periods typed on the service page are lost with the window: ask first.
    if (Service && Service->ProtocolChanged()) {
        TN1->setCurrentIndex(kPageService);
        switch (
            Dialogs().AskYesNoCancel(this, windowTitle(), ToQ(KV_TEXT("Сохранить протокол?")))) {
            case UserDialogs::Answer::Cancel:
                return false;
            case UserDialogs::Answer::Yes:
                if (!Service->SaveProtocolAs()) return false;  // not saved: nothing is lost
                break;
            case UserDialogs::Answer::No:
                break;
        }
    }
    if (!dataDirProblem_.isEmpty()) return true;  // said at start-up: nothing can be saved
    const std::string path = SettingsPath();
    std::string error;
    if (!CalcPage->SaveCalcSettings(path, error) ||
        !WriteVersionSection(path, From(NowText()), error))
        ShowError(this, ToQ(KV_TEXT("Не удалось записать файл настроек: ") + error));
    return true;
}

QSize TForm1::NeededSize(int width) const {
    QSize need = minimumSizeHint();
    // Lines that wrap (a term's note, the service band) need more height the narrower the page
    // is: the page on show at the width it gets, and what lies around it.
    const QWidget* page = TN1 ? TN1->currentWidget() : nullptr;
    if (!isVisible() || !page || !page->layout() || !page->layout()->hasHeightForWidth())
        return need;
    const int pageWidth = page->width() + std::max(width, need.width()) - this->width();
    const int around = height() - page->height();
    need.setHeight(
        std::max(need.height(), page->layout()->totalMinimumHeightForWidth(pageWidth) + around));
    return need;
}

void TForm1::FitToContent() {
    const QSize need = NeededSize(width());
    if (maximumSize() == minimumSize()) {
        if (need.width() > width() || need.height() > height())
            setFixedSize(size().expandedTo(need));
    } else {
        setMinimumSize(minimumSizeHint().expandedTo(QSize(200, 150)));
        if (need.width() > width() || need.height() > height()) resize(size().expandedTo(need));
    }
}

bool TForm1::event(QEvent* e) {
    if (e->type() == QEvent::LayoutRequest) {
        // A page's controls grew (a longer text, a larger font): the window follows.
        const bool done = QWidget::event(e);
        FitToContent();
        return done;
    }
    if (e->type() == QEvent::Show && FFirstTick && !painted_) {
        // The first tick builds the other pages and runs the deferred start-up: it comes after
        // the clerk has seen the window, counted from its first paint, so that a slow start
        // never holds the window back. Should no paint come (a window kept hidden by the
        // desktop), the tick comes anyway.
        Timer1->start(1000);
    } else if (e->type() == QEvent::Paint && !painted_) {
        painted_ = true;
        if (FFirstTick && !closing_) Timer1->start(55);
    }
    if (e->type() == QEvent::WindowActivate && !activated_) {
        // The first activation at start-up runs one calculation with the start settings.
        activated_ = true;
        QTimer::singleShot(0, CalcPage, &CalculatorPage::BitBtn3Click);
    } else if (e->type() == QEvent::WindowActivate && HolPage) {
        // Back from another window: perhaps another program saved holidays meanwhile.
        HolPage->CheckForOutsideChanges();
    }
    return QWidget::event(e);
}

void TForm1::closeEvent(QCloseEvent* e) {
    if (!FormCloseQuery()) {
        e->ignore();
        return;
    }
    closing_ = true;
    Timer1->stop();
    // The month on show is saved now rather than when the window is destroyed, so that a
    // failure can still be shown.
    kvCalendar& calendar = *kvCalendar1_;
    if (calendar.HolidayYesAutoSaveToFile && !calendar.SaveHolidayFile() &&
        !calendar.LastError().empty() && !calendar.LastSaveBusy())
        ShowError(this, ToQ(calendar.LastError()));
    // Marks not saved yet because the data folder is busy: the clerk decides.
    while (calendar.HasPendingChanges() && !calendar.ReadOnly && calendar.LastSaveBusy()) {
        const auto answer = Dialogs().AskYesNoCancel(
            this, windowTitle(),
            ToQ(calendar.LastError() +
                KV_TEXT("\n\nОтмеченные праздники ещё не сохранены.\n"
                        "Да - попробовать сохранить ещё раз.\n"
                        "Нет - выйти без них.\n"
                        "Отмена - не выходить (программа будет пытаться сохранить их сама).")));
        if (answer == UserDialogs::Answer::Cancel) {
            closing_ = false;
            Timer1->start();
            e->ignore();
            return;
        }
        if (answer == UserDialogs::Answer::No) {
            calendar.DiscardPendingChanges();
            calendar.HolidayYesAutoSaveToFile = false;
            break;
        }
        calendar.SavePendingChanges();
    }
    e->accept();
}

void TForm1::contextMenuEvent(QContextMenuEvent* e) {
    bool any = false;
    for (QAction* a : PopupMenu1->actions()) any = any || !a->isSeparator();
    if (any) PopupMenu1->exec(e->globalPos());
}

}  // namespace kv::ui
