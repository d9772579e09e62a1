#pragma once
// Page "Вычисления" of the main window: two dates (or periods) and a day count, the mode, the
// rest-day rule and the holiday switch, and the Calculate command.
//
// The page is built so that the batches can drive it without touching this file: they read and
// write CalcFields through the page's widgets (so the change handlers run, exactly as when the
// clerk types), take the choices, set the mode and reach the holiday calendar. The branches of
// Calculate that run a batch live in files of their own:
//   calcpage_textbatch.cpp  the "Данные из тект.файла" branch and the results dialog
//   calcpage_sheet.cpp      the "Данные из Excel" branch, SpeedButton1 and SpeedButton3
// Each of those files may keep state of its own behind the TextBatchState / SheetState pointers
// declared below (the structs and their deleters are defined there).

#include <QWidget>
#include <memory>
#include <string>

#include "calculator/calc.h"
#include "settings/settings.h"

class QAbstractButton;
class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class QPushButton;
class QTabWidget;
class QToolButton;

namespace kv::ui {

class RadioGroup;
class ServicePage;
class SpinEdit;

// Parts of the main window that the page and its batches use besides the page itself. Every
// pointer may be null when the page lives without the main window (in a test).
struct CalcPageShell {
    QWidget* Window = nullptr;       // the main window
    QTabWidget* Notebook = nullptr;  // TN1; page 0 is this page, page 3 the service page
    QLabel* StatusLine = nullptr;    // Label20
    QProgressBar* Gauge1 = nullptr;  // activity gauge on the top panel, hidden
    QToolButton* SpeedButton3 = nullptr;  // "Расчет для таблиц Excel" on the top panel, hidden
    ServicePage* Service = nullptr;  // page 3
    bool* WorkbookOpen = nullptr;    // FWorkbookOpen: a workbook has been opened in this run
};

class CalculatorPage : public QWidget {
    Q_OBJECT
  public:
    // The page computes with the holiday calendar it is given (kvCalendar1 of the holidays page).
    explicit CalculatorPage(kvCalendar& calendar, QWidget* parent = nullptr);
    ~CalculatorPage() override;

    void AttachShell(const CalcPageShell& shell) { shell_ = shell; }
    const CalcPageShell& Shell() const { return shell_; }
    kvCalendar& Calendar() { return calendar_; }

    // ---- the calculator's values through the widgets
    CalcFields Fields() const;
    // Sets the four texts; each changed text runs its change handler (weekday labels, the
    // years/months/days display).
    void SetFields(const CalcFields& fields);
    CalcChoices Choices() const;
    // Each is cut to -1 .. last item and runs the group's handler when the index changes.
    void SetMode(int mode);
    void SetRule(int rule);
    void SetWithoutHolidays(bool on);
    void SetPeriods(bool periods);  // data type: "Периоды" or "Даты"
    // The data type "Сроки": the end of a term from its first day and its length.
    bool Terms() const;

    // ---- commands
    // Calculate: status line, then a plain calculation or one of the batch branches.
    void BitBtn3Click();
    // One calculation of the page's fields with the page's choices, under the wait cursor;
    // a message of the calculation is shown with ShowError. With the data type "Сроки" it
    // calculates the term.
    void CalculateDates();
    // The end of the term that starts on Date1 and lasts the day-count field's length, moved
    // as RadioGroup6 says; the last day's note goes to LabelTermNote.
    void CalculateTerm();
    // Mode, condition, holiday switch, the service page's method and the term move in section
    // "ANY" of the settings file at iniPath (with "Сроки" shown, the mode it put aside).
    // Saving reports failure by its result and a reason in error (code page 1251).
    bool SaveCalcSettings(const std::string& iniPath, std::string& error);
    // Mode 0, rule 1 and the switch ticked first, then the stored choices.
    void LoadCalcSettings(const std::string& iniPath);
    // Both dates become today's date (dd.MM.yyyy), the day count 0.
    void ShowToday();
    // The keyboard goes to the field the mode reads first, so typing works at once.
    void FocusFirstField();
    // The keyboard goes to the field a message is about, with its text selected for retyping;
    // false when the message is about no field.
    bool FocusFieldOf(const CalcMessage& message);
    // The pop-up menu of a date field: the swap of the two dates, then the edit's own items
    // (undo, copy, paste, select all). The caller owns it.
    QMenu* CreateDateFieldMenu(QLineEdit* field);

    // ---- controls (named as on the form)
    QLabel* Label2;             // "Дата1" / "Период1"
    QLineEdit* Edit1;           // Date1
    QLabel* Label1;             // "Кол-во Дней"
    SpinEdit* SpinEdit1;        // DayCount
    QLabel* Label4;             // "Дата2" / "Период2"
    QLineEdit* Edit2;           // Date2
    QLabel* Label5;             // weekday of Date1
    QLabel* LabelYMDRes;        // day count as years/months/days
    QLabel* Label7;             // weekday of Date2
    QLabel* Label3;             // "Результат = "
    QLineEdit* EditRes;         // Result
    QPushButton* BitBtn3;       // "Расчет (F3)"
    QCheckBox* CheckBox3;       // "Данные из тект.файла"
    QCheckBox* CheckBox4;       // "Данные из Excel"
    QToolButton* SpeedButton1;  // opens the workbook
    RadioGroup* RadioGroup4;    // data type: "Даты", "Периоды", "Сроки"
    RadioGroup* RadioGroup1;    // mode
    RadioGroup* RadioGroup2;    // rest-day rule
    QCheckBox* CheckBox1;       // "Без праздников"
    QLabel* LabelTermNote;      // a term's last day that is a day off, and where it went
    RadioGroup* RadioGroup6;  // the move of a term's last day: "вперед", "назад", "без переноса"
    QLabel* LabelHi;    // the scrolling greeting
    QMenu* PopupMenu2;  // the program's own items of both date fields' menus
    QAction* N121;      // ""Дата1" <=> "Дата2"", F5

    // ---- batch branches (defined in calcpage_textbatch.cpp and calcpage_sheet.cpp)
    // Creates the results dialog; the program entry calls it once, after the about box.
    void CreateTextBatchDialog();
    void RunTextBatch();       // Calculate with "Данные из тект.файла" ticked
    void RunSheetBatch();      // Calculate with "Данные из Excel" ticked
    void SpeedButton1Click();  // opens a workbook for the calculator's batch
    void SpeedButton3Click();  // the top panel's "Расчет для таблиц Excel"

    struct TextBatchState;
    struct TextBatchStateDeleter {
        void operator()(TextBatchState* state) const;
    };
    struct SheetState;
    struct SheetStateDeleter {
        void operator()(SheetState* state) const;
    };

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    CalcSettings loadedSettings_;  // the choices as read from (or last written to) the file
    // The mode chosen before "Сроки" put the mode selector on its first item; -2 while another
    // data type is shown.
    int modeBeforeTerms_ = -2;
    void Edit1Change();
    void Edit2Change();
    void N121Click();
    void RadioGroup1Click();
    void RadioGroup4Click();
    void CheckBox3Click();
    void CheckBox4Changed(bool userClick);
    void SpinEdit1Change();
    void ShowFieldState(QLineEdit* edit, bool computed);

    kvCalendar& calendar_;
    CalcPageShell shell_;
    std::unique_ptr<TextBatchState, TextBatchStateDeleter> textBatch_;
    std::unique_ptr<SheetState, SheetStateDeleter> sheet_;

    friend struct TextBatchState;
    friend struct SheetState;
};

}  // namespace kv::ui
