#pragma once
// Page "Стаж" of the main window: the periods of a person's employment are typed one at a time
// into a text protocol, which the user may edit freely, load, save, clear and evaluate into
// total days and years/months/days.
//
// The spreadsheet branch of the page (the "Данные из Excel" box, the button that opens a
// workbook and the worksheet batch that "Расчет" then runs) lives in servicepage_sheet.cpp; it
// may keep state of its own behind the SheetState pointer declared below.

#include <QString>
#include <QWidget>
#include <memory>
#include <string>

#include "service/calendarorder.h"
#include "service/protocol.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QToolButton;

namespace kv::ui {

class RadioGroup;

// Parts of the main window that the page uses; each may be null when the page lives without
// the main window (in a test).
struct ServicePageShell {
    QWidget* Window = nullptr;       // the main window
    QProgressBar* Gauge1 = nullptr;  // activity gauge on the top panel, hidden
    bool* WorkbookOpen = nullptr;    // FWorkbookOpen: a workbook has been opened in this run
};

class ServicePage : public QWidget {
    Q_OBJECT
  public:
    explicit ServicePage(QWidget* parent = nullptr);
    ~ServicePage() override;

    void AttachShell(const ServicePageShell& shell) { shell_ = shell; }
    const ServicePageShell& Shell() const { return shell_; }

    // The protocol held by Memo1, one code page 1251 text per line; an empty editor holds none.
    ServiceProtocol ProtocolLines() const;
    void SetProtocolLines(const ServiceProtocol& lines);
    void AppendProtocolLine(const std::string& line);
    // True while "Расчет" works through the protocol (pending events run meanwhile).
    bool Evaluating() const { return evaluating_; }
    // The protocol changed since it was started, cleared, loaded or saved: closing would lose it.
    bool ProtocolChanged() const;
    // Asks for a file name and saves the protocol there; true once it is saved.
    bool SaveProtocolAs();
    // «Порядок подсчета»: how "Расчет" and the worksheet batch count (RadioGroup5); a stored
    // value outside the list is the 365/30 method.
    ServiceMethod Method() const;
    int MethodIndex() const;
    void SetMethod(int index);

    // The number given to the last entered period: 0 at the start and after clearing; loading
    // and evaluating leave it alone, so numbering simply goes on.
    std::int32_t FEntryCount = 0;

  public slots:
    void BitBtn8Click();  // add the typed period to the protocol (menu "Ввод", Enter)
    void N10Click();      // load a protocol from a text file
    void N11Click();      // save the protocol to a text file

  public:
    void BitBtn9Click();   // "Расчет": the worksheet batch or the protocol's evaluation
    void BitBtn10Click();  // clear the protocol
    void CB_ymdClick();    // switch between two dates and a ready period
    // Evaluates the protocol into the page; pending events run after every line.
    void EvaluateProtocol();

    // ---- spreadsheet branch (servicepage_sheet.cpp)
    void CB_ExcelClick();      // switch between typed periods and the worksheet batch
    void SpeedButton2Click();  // open a workbook for the batch
    void RunSheetBatch();      // "Расчет" with "Данные из Excel" ticked
    struct SheetState;
    struct SheetStateDeleter {
        void operator()(SheetState* state) const;
    };

    // ---- controls (named as on the form)
    QLabel* Label21;            // "Нач.Дата = " / "гггг.мм.дд="
    QLineEdit* EditDate1;       // start date, or the ready period
    QLabel* Label22;            // "Кон.Дата = "
    QLineEdit* EditDate2;       // end date
    RadioGroup* RadioGroup3;    // "Прибавить" / "Вычесть"
    QCheckBox* CheckBox2;       // "Год за полтора"
    QCheckBox* CB_ymd;          // "гггг/мм/дд": a ready period
    QCheckBox* CB_Excel;        // "Данные из Excel"
    QPushButton* BitBtn8;       // "Ввод (Enter)"
    QPushButton* BitBtn9;       // "Расчет"
    QPushButton* BitBtn10;      // "Очистить протокол"
    QToolButton* SpeedButton2;  // "Открыть таблицу Excel"
    QLabel* LabelCDays;         // "Дней = "
    QLineEdit* EditCDays;       // total days
    QLabel* LabelYMD;           // "Годы/Месяцы/Дни = "
    QLineEdit* EditYMD;         // total years/months/days
    RadioGroup* RadioGroup5;  // «Порядок подсчета»: "365/30 дней", "Календарный (страховой стаж)"
    QLabel* LabelBand;        // calendar order: the sick-pay band of the total
    QPlainTextEdit* Memo1;    // the protocol

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // Silver for a field that does not take input, the normal window background otherwise.
    static void SetFieldBackground(QLineEdit* edit, bool silver);
    void FocusField(int field);

    ServicePageShell shell_;
    bool evaluating_ = false;
    QString lastPath_;                              // the protocol file last loaded or saved
    TextEncoding encoding_ = TextEncoding::Cp1251;  // that of the protocol file last loaded
    std::unique_ptr<SheetState, SheetStateDeleter> sheet_;

    friend struct SheetState;
};

}  // namespace kv::ui
