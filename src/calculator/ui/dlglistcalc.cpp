/*
 * Fills an editable text box with result lines, shows it modally and writes the edited text to a
 * file on request. SetLines comes first, since it sets both the text and the encoding that saving
 * uses; ShowResults then records the proposed path and runs the dialog. Saving reads the box back
 * through Lines, so edits are included, and leaves the dialog open. OK only closes it and writes
 * nothing.
 */
#include "calculator/ui/dlglistcalc.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPalette>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>

#include "text/textfile.h"
#include "widgets/ui/dialogs.h"
#include "widgets/ui/groupbox.h"
#include "widgets/ui/qtext.h"

namespace kv::ui {

TDlgListCalc::TDlgListCalc(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Результаты расчетов"));
    setModal(true);
    resize(442, 357);

    GroupBox1 = new GroupBox(QStringLiteral("Расчеты : "), this);
    List1 = new QPlainTextEdit(GroupBox1);
    List1->setLineWrapMode(QPlainTextEdit::NoWrap);
    List1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    List1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The result table lines up in columns only in a fixed-pitch font.
    QFont font(QStringLiteral("Courier New"), 8);
    font.setStyleHint(QFont::Monospace);
    font.setFixedPitch(true);
    List1->setFont(font);
    QPalette palette = List1->palette();
    palette.setColor(QPalette::Base, QColor(192, 192, 192));
    List1->setPalette(palette);
    auto* groupLayout = new QVBoxLayout(GroupBox1);
    groupLayout->addWidget(List1);

    SpeedButton1 = new QPushButton(style()->standardIcon(QStyle::SP_DialogSaveButton),
                                   QStringLiteral("Сохранить"), this);
    // Push buttons in a QDialog are auto-default and would take Enter when focused; turning that
    // off leaves Enter to OK.
    SpeedButton1->setAutoDefault(false);
    OKBtn = new QPushButton(QStringLiteral("OK"), this);
    OKBtn->setDefault(true);
    CancelBtn = new QPushButton(QStringLiteral("Cancel"), this);
    CancelBtn->setAutoDefault(false);
    // Hidden, it takes no room in the row; Escape still rejects through QDialog.
    CancelBtn->hide();

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(SpeedButton1);
    buttons->addStretch(1);
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(GroupBox1, 1);
    layout->addLayout(buttons);

    connect(SpeedButton1, &QPushButton::clicked, this, [this] { SpeedButton1Click(); });
    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
}

void TDlgListCalc::SetLines(const std::vector<std::string>& lines, TextEncoding encoding) {
    encoding_ = encoding;
    QString text;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // The break goes between lines, not after the last: "a", "b" becomes "a\nb".
        if (i > 0) text += QLatin1Char('\n');
        text += ToQ(lines[i]);
    }
    List1->setPlainText(text);
}

std::vector<std::string> TDlgListCalc::Lines() const {
    const QString text = List1->toPlainText();
    std::vector<std::string> lines;
    // Splitting an empty text would give one empty line instead of none.
    if (text.isEmpty()) return lines;
    QStringList parts = text.split(QLatin1Char('\n'));
    // A line break typed after the last line ends that line; it does not start another one.
    if (parts.size() > 1 && parts.back().isEmpty()) parts.removeLast();
    lines.reserve(static_cast<std::size_t>(parts.size()));
    for (const QString& part : parts) lines.push_back(From(part));
    return lines;
}

bool TDlgListCalc::ShowResults(const QString& fileName) {
    FSourceFileName = fileName;
    if (const QScreen* screen = QApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        // Moves the top left corner back by half the size from the centre of the area free of task
        // bars; without a primary screen the position is left alone.
        move(area.center() - QPoint(width() / 2, height() / 2));
    }
    List1->moveCursor(QTextCursor::Start);
    // Closing by Escape or the window frame gives false, yet the edits stay in List1 and Lines
    // still returns them.
    return exec() == QDialog::Accepted;
}

QStringList TDlgListCalc::SaveFilters() {
    return {QStringLiteral("Текстовые файлы (*.TXT *.txt)"), QStringLiteral("Все файлы (*)")};
}

// FSourceFileName is not changed by a save, so the next one proposes the input file again.
void TDlgListCalc::SpeedButton1Click() {
    QString path =
        Dialogs().SaveFile(this, QStringLiteral("Сохранить как"), FSourceFileName, SaveFilters());
    if (path.isEmpty()) return;
    // A name typed without an extension gets the default one; the dialog has only asked about
    // the name as typed, so a file of the completed name is asked about here.
    if (QFileInfo(path).suffix().isEmpty()) {
        // "report" becomes "report.TXT", while "report.dat" is kept. Declining the replacement
        // ends the save without asking for another name.
        path += QStringLiteral(".TXT");
        if (QFileInfo::exists(path) &&
            !Dialogs().Confirm(this, QStringLiteral("Сохранить как"),
                               QStringLiteral("Файл %1 уже существует.\nЗаменить его?")
                                   .arg(QFileInfo(path).fileName())))
            return;
    }
    std::string error;
    // On failure the reason is shown and the dialog stays open with its text, so another file can
    // be tried.
    if (!WriteTextFile(QFile::encodeName(path).toStdString(), Lines(), encoding_, error))
        ShowError(this, QStringLiteral("Результаты не сохранены.\n") + ToQ(error));
}

}  // namespace kv::ui
