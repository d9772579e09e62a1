// Every page of the main window and every dialog of the program's own at the scale factor of this
// run (QT_SCALE_FACTOR; the tests run one process per factor on a 1280x1024 screen): every label,
// button and box has at least its minimum size and lies wholly inside its window, and no window
// is larger than the screen. With KV_SCALE_SHOTS naming a folder, a picture of each window goes
// there.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCalendarWidget>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QRadioButton>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <cmath>
#include <functional>
#include <memory>

#include "app/ui/aboutbox.h"
#include "app/ui/mainwindow.h"
#include "app/ui/program.h"
#include "calculator/ui/calcpage.h"
#include "calculator/ui/dlglistcalc.h"
#include "prodcal/ui/holidayspage.h"
#include "prodcal/ui/normtable.h"
#include "service/ui/servicepage.h"
#include "widgets/ui/dialogs.h"
#include "widgets/ui/qtext.h"
#include "widgets/ui/radiogroup.h"
#include "widgets/ui/recording_dialogs.h"

namespace kv::ui {
namespace {

QString Q(const std::string& text1251) {
    return ToQ(text1251);
}

// Labels, buttons and boxes of every kind: what the clerk reads or clicks.
bool Checked(const QWidget* w) {
    return qobject_cast<const QLabel*>(w) || qobject_cast<const QAbstractButton*>(w) ||
           qobject_cast<const QLineEdit*>(w) || qobject_cast<const QAbstractSpinBox*>(w) ||
           qobject_cast<const QComboBox*>(w) || qobject_cast<const QGroupBox*>(w) ||
           qobject_cast<const QAbstractScrollArea*>(w) || qobject_cast<const QCalendarWidget*>(w) ||
           qobject_cast<const QTabWidget*>(w);
}

// The parts of Qt's compound controls are placed by the control itself, which is checked whole.
bool PartOfCompound(const QWidget* w, const QWidget* window) {
    for (const QWidget* p = w->parentWidget(); p && p != window; p = p->parentWidget())
        if (qobject_cast<const QAbstractSpinBox*>(p) || qobject_cast<const QComboBox*>(p) ||
            qobject_cast<const QTabBar*>(p) || qobject_cast<const QCalendarWidget*>(p) ||
            qobject_cast<const QAbstractItemView*>(p))
            return true;
    return qobject_cast<const QTabBar*>(w) != nullptr;
}

// Whether w sits in a scrolling area: it may lie outside what the area shows.
bool Scrolls(const QWidget* w, const QWidget* window) {
    for (const QWidget* p = w->parentWidget(); p && p != window; p = p->parentWidget())
        if (const auto* area = qobject_cast<const QAbstractScrollArea*>(p->parentWidget());
            area && area->viewport() == p)
            return true;
    return false;
}

QString Describe(const QWidget* w) {
    QString text;
    if (const auto* l = qobject_cast<const QLabel*>(w)) text = l->text();
    if (const auto* b = qobject_cast<const QAbstractButton*>(w)) text = b->text();
    if (const auto* g = qobject_cast<const QGroupBox*>(w)) text = g->title();
    if (const auto* e = qobject_cast<const QLineEdit*>(w)) text = e->text();
    QString name = QString::fromLatin1(w->metaObject()->className());
    if (!w->objectName().isEmpty()) name += QLatin1Char('#') + w->objectName();
    return name + QStringLiteral(" \"") + text.left(40) + QStringLiteral("\"");
}

QString Rect(const QRect& r) {
    return QStringLiteral("%1x%2+%3+%4").arg(r.width()).arg(r.height()).arg(r.x()).arg(r.y());
}

// What is cut or out of place in a shown window.
QStringList LayoutFaults(QWidget* window) {
    QStringList faults;
    const QRect screen = window->screen()->availableGeometry();
    const QSize outer = window->frameGeometry().size();
    if (outer.width() > screen.width() || outer.height() > screen.height())
        faults << QStringLiteral("window %1 larger than the screen %2")
                      .arg(Rect(window->frameGeometry()), Rect(screen));
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (w->window() != window || !w->isVisibleTo(window) || !Checked(w) ||
            PartOfCompound(w, window))
            continue;
        // A control whose size the layout is told to ignore keeps only the minimum set on it
        // (the greeting that scrolls along the calculator page is cut on purpose).
        QSize need = w->minimumSizeHint();
        // Wrapped lines need the more height the narrower they are laid out.
        if (w->hasHeightForWidth()) {
            if (const QLayout* l = w->layout())
                need.setHeight(l->totalMinimumHeightForWidth(w->width()));
            else if (qobject_cast<QLabel*>(w))
                need.setHeight(w->heightForWidth(w->width()));
        }
        // A label that wraps needs only its longest word's width.
        if (const auto* l = qobject_cast<QLabel*>(w); l && l->wordWrap()) need.setWidth(0);
        if (w->sizePolicy().horizontalPolicy() == QSizePolicy::Ignored)
            need.setWidth(w->minimumWidth());
        if (w->sizePolicy().verticalPolicy() == QSizePolicy::Ignored)
            need.setHeight(w->minimumHeight());
        if ((need.width() > 0 && w->width() < need.width()) ||
            (need.height() > 0 && w->height() < need.height()))
            faults << QStringLiteral("%1 is %2, needs %3x%4")
                          .arg(Describe(w), Rect(w->geometry()))
                          .arg(need.width())
                          .arg(need.height());
        if (Scrolls(w, window)) continue;
        // Wholly inside its window and every box around it.
        const QRect placed(w->mapTo(window, QPoint(0, 0)), w->size());
        for (QWidget* p = w->parentWidget(); p; p = p->parentWidget()) {
            const QRect around(p == window ? QPoint(0, 0) : p->mapTo(window, QPoint(0, 0)),
                               p->size());
            if (!around.contains(placed)) {
                faults << QStringLiteral("%1 at %2 sticks out of %3 at %4")
                              .arg(Describe(w), Rect(placed), Describe(p), Rect(around));
                break;
            }
            if (p == window) break;
        }
    }
    return faults;
}

// Lets the layouts settle, keeps a picture when asked to, and checks the window.
void ExpectFits(QWidget* window, const QString& name) {
    QApplication::processEvents();
    if (QLayout* l = window->layout()) l->activate();
    QApplication::processEvents();
    if (const QByteArray shots = qgetenv("KV_SCALE_SHOTS"); !shots.isEmpty()) {
        const QString factor = QString::fromLatin1(qgetenv("QT_SCALE_FACTOR"));
        window->grab().save(
            QDir(QFile::decodeName(shots))
                .filePath(QStringLiteral("%1-%2.png").arg(factor.isEmpty() ? "1" : factor, name)));
    }
    const QStringList faults = LayoutFaults(window);
    EXPECT_TRUE(faults.isEmpty()) << name.toStdString() << " at scale "
                                  << qgetenv("QT_SCALE_FACTOR").toStdString() << ":\n  "
                                  << faults.join("\n  ").toStdString();
}

// Opens a modal box of the real dialogs, checks it when it is up and closes it.
void ExpectModalFits(const QString& name, const std::function<void()>& open) {
    SetDialogs(nullptr);
    bool seen = false;
    QTimer::singleShot(0, [&] {
        QTRY_VERIFY(QApplication::activeModalWidget() != nullptr);
        QWidget* box = QApplication::activeModalWidget();
        seen = true;
        ExpectFits(box, name);
        // The title is not cut by the window manager's frame: the box is wider than the title
        // in a bold caption font beside the frame's icon and three buttons, each a caption
        // line wide.
        QFont caption = box->font();
        caption.setBold(true);
        const QFontMetrics metrics(caption);
        EXPECT_GE(box->width(),
                  metrics.horizontalAdvance(box->windowTitle()) + 4 * metrics.height())
            << name.toStdString();
        if (auto* dialog = qobject_cast<QDialog*>(box)) dialog->reject();
    });
    open();
    EXPECT_TRUE(seen) << name.toStdString();
}

class ScaleTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // The screen of the clerk who tried the program, at this run's scale.
        const QScreen* screen = QGuiApplication::primaryScreen();
        const QSizeF pixels = QSizeF(screen->geometry().size()) * screen->devicePixelRatio();
        ASSERT_TRUE(std::abs(pixels.width() - 1280) <= 2 && std::abs(pixels.height() - 1024) <= 2)
            << "run through ctest: the scale tests set up their own screen";
        qputenv("KRONVEL_DATA_DIR", QFile::encodeName(dir.path()));
        const WindowDataDir data = ChooseWindowDataDir();
        form = std::make_unique<TForm1>(data.Path);
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        ASSERT_TRUE(QTest::qWaitFor([this] { return !form->FFirstTick; }, 5000));
    }
    void TearDown() override {
        dialogs = std::make_unique<testing::RecordingDialogs>();  // the window closes quietly
        form.reset();
    }

    QTemporaryDir dir;
    std::unique_ptr<testing::RecordingDialogs> dialogs =
        std::make_unique<testing::RecordingDialogs>();
    std::unique_ptr<TForm1> form;
};

TEST_F(ScaleTest, EveryPageOfTheMainWindowFits) {
    TForm1& f = *form;
    const char* names[] = {"calculator", "calendar", "holidays", "service"};
    for (int page = 0; page < f.TN1->count(); ++page) {
        f.TN1->setCurrentIndex(page);
        ExpectFits(&f, QString::fromLatin1(names[page]));
    }
    // Every data type and kind of calculation shows fields of its own.
    CalculatorPage& calc = *f.CalcPage;
    f.TN1->setCurrentIndex(0);
    for (int type = 0; type < calc.RadioGroup4->Count(); ++type) {
        calc.RadioGroup4->Button(type)->click();
        for (int mode = 0; mode < calc.RadioGroup1->Count(); ++mode) {
            if (!calc.RadioGroup1->isEnabled() && mode > 0) break;
            calc.RadioGroup1->SetItemIndex(mode);
            ExpectFits(&f, QStringLiteral("calculator-type%1-mode%2").arg(type).arg(mode));
        }
    }
    // A term that ends on a day off says where its end went.
    calc.RadioGroup4->Button(2)->click();
    calc.SetRule(rrNoWeekends);
    calc.SetWithoutHolidays(true);
    calc.SetFields({"18.12.2025", "0/0/14", "", ""});
    calc.BitBtn3Click();
    ASSERT_FALSE(calc.LabelTermNote->text().isEmpty());
    ExpectFits(&f, QStringLiteral("calculator-term"));
    calc.RadioGroup4->Button(0)->click();

    // The length of service in calendar order, with its band.
    ServicePage& service = *f.Service;
    f.TN1->setCurrentIndex(3);
    service.RadioGroup5->Button(1)->click();
    service.LabelBand->setText(
        Q(KV_TEXT("пособие по временной нетрудоспособности: 80% среднего заработка (стаж от 5 "
                  "до 8 лет)")));
    ExpectFits(&f, QStringLiteral("service-calendar"));
}

TEST_F(ScaleTest, EveryDialogFits) {
    {
        NormTableDialog table(form->Calendar(), form.get());
        table.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&table));
        ExpectFits(&table, QStringLiteral("normtable"));
    }
    {
        TAboutBox about(form.get());
        about.SetDataDir(dir.path());
        about.Label6->setText(QStringLiteral("Kronvel"));  // as ShowAbout names the program
        about.Label7->setText(about.Label6->text());
        about.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&about));
        ExpectFits(&about, QStringLiteral("about"));
    }
    {
        TDlgListCalc results(form.get());
        results.SetLines({"01.01.2025 - 31.12.2025 = 365", "01.02.2025 + 10 = 11.02.2025"});
        results.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&results));
        ExpectFits(&results, QStringLiteral("results"));
    }
    ExpectModalFits(QStringLiteral("close-question"), [this] {
        Dialogs().AskYesNoCancel(form.get(), form->windowTitle(),
                                 Q(KV_TEXT("Сохранить протокол?")));
    });
    // The import question of a file of many years: its list scrolls, its buttons stay on the
    // screen.
    ExpectModalFits(QStringLiteral("import-question"), [this] {
        QString list;
        for (int year = 1999; year <= 2025; ++year)
            list += QString::number(year) +
                    Q(KV_TEXT(": 247 рабочих дней, 118 выходных и праздничных, 4 сокращённых; "
                              "отличается от встроенного календаря\n"));
        Dialogs().AskWithList(
            form.get(), Q(KV_TEXT("Загрузить производственный календарь")),
            Q(KV_TEXT("Лет в файле: 27 (1999-2025).\nОтличаются от встроенного календаря: 3 "
                      "(2023-2025).\n\nЗаменить - заменить отметки этих лет днями из "
                      "файла.\nОставить мои и добавить - оставить свои отметки и добавить дни "
                      "из файла на остальные дни.\nОтмена - ничего не менять.")),
            list, true,
            {Q(KV_TEXT("Заменить")), Q(KV_TEXT("Оставить мои и добавить")), Q(KV_TEXT("Отмена"))},
            UserDialogs::Answer::No);
    });
    ExpectModalFits(QStringLiteral("error"), [this] {
        ShowError(form.get(), Q(KV_TEXT("Папка данных /нет/такой/папки не открывается.\n"
                                        "Программа будет считать, но сохранить настройки и "
                                        "праздники не сможет.")));
    });
}

}  // namespace
}  // namespace kv::ui
