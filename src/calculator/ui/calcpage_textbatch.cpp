// The "Данные из тект.файла" branch of the calculator page's Calculate command: a text file is
// calculated line by line through the page's own fields and shown in the results dialog.

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPointer>
#include <string>
#include <vector>

#include "calculator/textbatch.h"
#include "calculator/ui/calcpage.h"
#include "calculator/ui/dlglistcalc.h"
#include "text/textfile.h"
#include "widgets/ui/dialogs.h"
#include "widgets/ui/qtext.h"
#include "widgets/ui/spinedit.h"

namespace kv::ui {

struct CalculatorPage::TextBatchState {
    QPointer<TDlgListCalc> Dialog;  // owned by its parent widget
};

void CalculatorPage::TextBatchStateDeleter::operator()(TextBatchState* state) const {
    delete state;
}

namespace {

// The batch fills the page's controls, so their change handlers run as for typed input, and
// shows a line's message at once, as the page does for a single calculation.
class PageBatchCalculator final : public BatchCalculator {
  public:
    explicit PageBatchCalculator(CalculatorPage& page) : page_(page) {}

    void SetMode(int mode) override { page_.SetMode(mode); }
    void SetDate1(const std::string& text) override { page_.Edit1->setText(ToQ(text)); }
    void SetDayCount(const std::string& text) override { page_.SpinEdit1->SetText(ToQ(text)); }
    void SetDate2(const std::string& text) override { page_.Edit2->setText(ToQ(text)); }
    CalcFields Fields() const override { return page_.Fields(); }
    CalcMessage Calculate() override {
        CalcFields fields = page_.Fields();
        const CalcMessage message = CalculateDates(fields, page_.Choices(), page_.Calendar());
        page_.SetFields(fields);
        return message;
    }
    void ReportMessage(std::size_t sourceLine, const CalcMessage& message) override {
        // The box gets the ordinary cursor; the wait cursor comes back for the rest.
        QApplication::restoreOverrideCursor();
        // The clerk has to find the line in the file: the box names it.
        ShowError(page_.window(), ToQ(message.Text) + QStringLiteral("\n(") +
                                      ToQ(KV_TEXT("строка ")) + QString::number(sourceLine) +
                                      QLatin1Char(')'));
        QApplication::setOverrideCursor(Qt::WaitCursor);
    }
    void LineDone() override { QApplication::processEvents(); }

  private:
    CalculatorPage& page_;
};

class WaitCursor {
  public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

QStringList OpenFilters() {
    return {QStringLiteral("Текстовые файлы (*.TXT *.txt)"),
            QStringLiteral("Excel-таблицы (*.xls)"), QStringLiteral("Все файлы (*)")};
}

}  // namespace

void CalculatorPage::CreateTextBatchDialog() {
    if (!textBatch_) textBatch_.reset(new TextBatchState);
    if (!textBatch_->Dialog)
        textBatch_->Dialog = new TDlgListCalc(shell_.Window ? shell_.Window : this);
}

void CalculatorPage::RunTextBatch() {
    CreateTextBatchDialog();
    const QStringList filters = OpenFilters();
    const QString path = Dialogs().OpenFile(window(), QStringLiteral("Открыть"), QString(), filters,
                                            filters.front());
    if (path.isEmpty()) return;

    TextFileLines text;
    std::string error;
    if (!ReadTextFile(QFile::encodeName(path).toStdString(), text, error)) {
        ShowError(window(), QStringLiteral("Файл не прочитан.\n") + ToQ(error));
        return;
    }
    std::vector<std::string>& lines = text.Lines;
    // A workbook or another binary file picked by mistake would fill the results with garbage.
    if (text.HasNul || !LooksLikeText(lines)) {
        ShowError(window(), ToQ(KV_TEXT("Это не текстовый файл, расчет не выполнен:\n")) +
                                QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()));
        return;
    }
    {
        WaitCursor wait;
        PageBatchCalculator calculator(*this);
        CalcTextBatch(lines, calculator);
    }
    TDlgListCalc* dialog = textBatch_->Dialog;
    if (!dialog) return;  // its window was closed while the batch let events run
    dialog->SetLines(lines, text.Encoding);
    lines.clear();  // the dialog holds the results now
    dialog->ShowResults(QFileInfo(path).absoluteFilePath());
}

}  // namespace kv::ui
