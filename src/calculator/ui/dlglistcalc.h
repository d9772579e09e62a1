#pragma once
// The results dialog of the text batch: the whole file with its results filled in, editable, and
// a button that saves it (code page 1251, CR LF), by default over the input file itself.

#include <QDialog>
#include <QString>
#include <QStringList>
#include <string>
#include <vector>

#include "text/cp1251.h"

class QGroupBox;
class QPlainTextEdit;
class QPushButton;

namespace kv::ui {

class TDlgListCalc : public QDialog {
    Q_OBJECT
  public:
    explicit TDlgListCalc(QWidget* parent = nullptr);

    // Replaces the text of List1 by the lines (code page 1251); "Сохранить" writes them in the
    // encoding of the file they came from.
    void SetLines(const std::vector<std::string>& lines,
                  TextEncoding encoding = TextEncoding::Cp1251);
    // The lines of List1 as they stand, the user's edits included.
    std::vector<std::string> Lines() const;

    // Remembers the input file's full path and shows the dialog modally; true when closed with OK.
    bool ShowResults(const QString& fileName);
    const QString& SourceFileName() const { return FSourceFileName; }

    // "Сохранить": asks for a file (the input file proposed) and writes the lines to it.
    void SpeedButton1Click();

    // The filters of the save dialog SD1, first one selected.
    static QStringList SaveFilters();

    QGroupBox* GroupBox1;
    QPlainTextEdit* List1;
    QPushButton* SpeedButton1;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;

  private:
    QString FSourceFileName;
    TextEncoding encoding_ = TextEncoding::Cp1251;
};

}  // namespace kv::ui
