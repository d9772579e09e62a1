#include "service/ui/servicepage.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QTextBlock>
#include <QToolButton>
#include <QVBoxLayout>

#include "service/evaluate.h"
#include "widgets/ui/dialogs.h"
#include "widgets/ui/qtext.h"
#include "widgets/ui/radiogroup.h"

namespace kv::ui {

namespace {

QString T(std::string_view text1251) {
    return ToQ(text1251);
}

void Hint(QWidget* widget, const QString& hint) {
    widget->setToolTip(hint);
}

// The read-only result fields are yellow, as the user knows them.
QLineEdit* ResultField(const QString& hint, QWidget* parent) {
    auto* edit = new QLineEdit(parent);
    edit->setReadOnly(true);
    edit->setFocusPolicy(Qt::ClickFocus);
    QPalette p = edit->palette();
    p.setColor(QPalette::Base, QColor(Qt::yellow));
    p.setColor(QPalette::Text, QColor(Qt::black));
    edit->setPalette(p);
    Hint(edit, hint);
    return edit;
}

// The wait cursor for the length of one command.
class WaitCursor {
  public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

// The columns of the protocol line up only in a fixed-pitch font. The platform's fixed font is
// preferred; where it is not reported as fixed pitch, the first fixed-pitch family that has
// Cyrillic letters takes its place.
QFont FixedPitchFont() {
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    if (QFontInfo(font).fixedPitch()) return font;
    for (const QString& family : QFontDatabase::families(QFontDatabase::Cyrillic)) {
        if (QFontDatabase::isFixedPitch(family)) {
            font.setFamily(family);
            break;
        }
    }
    return font;
}

std::string FileName(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

// The reasons of the file routines are code page 1251, as every text of the logic.
QString Reason(const std::string& error) {
    return ToQ(error);
}

QString OpenTitle() {
    return T(KV_TEXT("Данные - прочитать из текстового файла"));
}
QString SaveTitle() {
    return T(KV_TEXT("Результат - сохранить в текстовый файл"));
}

}  // namespace

ServicePage::ServicePage(QWidget* parent) : QWidget(parent) {
    Label21 = new QLabel(T(KV_TEXT("Нач.Дата = ")), this);
    EditDate1 = new QLineEdit(this);
    Hint(EditDate1, T(KV_TEXT("Начальная Дата одного непрерывного периода")));
    Label22 = new QLabel(T(KV_TEXT("Кон.Дата = ")), this);
    EditDate2 = new QLineEdit(this);
    Hint(EditDate2, T(KV_TEXT("Конечная Дата одного непрерывного периода")));
    Label21->setBuddy(EditDate1);
    Label22->setBuddy(EditDate2);

    RadioGroup3 = new RadioGroup(T(KV_TEXT("Период : ")),
                                 {T(KV_TEXT("Прибавить")), T(KV_TEXT("Вычесть"))}, 1, this);
    RadioGroup3->SetItemIndex(0);
    Hint(RadioGroup3, T(KV_TEXT("Тип операции (прибавить или вычесть заданный период)")));
    CheckBox2 = new QCheckBox(T(KV_TEXT("Год за полтора")), this);
    Hint(CheckBox2, T(KV_TEXT("Для районов крайнего севера")));
    CB_ymd = new QCheckBox(T(KV_TEXT("гггг/мм/дд")), this);
    Hint(CB_ymd, T(KV_TEXT("Ввод уже расчитанного периода")));
    CB_Excel = new QCheckBox(T(KV_TEXT("Данные из Excel")), this);

    BitBtn8 = new QPushButton(style()->standardIcon(QStyle::SP_ArrowDown),
                              T(KV_TEXT("Ввод (Enter)")), this);
    Hint(BitBtn8, T(KV_TEXT("Внести период в протокол для расчета")));
    BitBtn9 = new QPushButton(style()->standardIcon(QStyle::SP_DialogApplyButton),
                              T(KV_TEXT("Расчет")), this);
    Hint(BitBtn9, T(KV_TEXT("Сделать Расчет.")));
    BitBtn10 = new QPushButton(style()->standardIcon(QStyle::SP_DialogResetButton),
                               T(KV_TEXT("Очистить протокол")), this);
    SpeedButton2 = new QToolButton(this);
    SpeedButton2->setIcon(style()->standardIcon(QStyle::SP_DialogOpenButton));
    Hint(SpeedButton2, T(KV_TEXT("Открыть таблицу Excel")));
    SpeedButton2->setEnabled(false);
    for (QPushButton* b : {BitBtn8, BitBtn9, BitBtn10}) b->setAutoDefault(false);

    LabelCDays = new QLabel(T(KV_TEXT("Дней = ")), this);
    EditCDays = ResultField(T(KV_TEXT("Результат :  Общее количество дней")), this);
    LabelYMD = new QLabel(T(KV_TEXT("Годы/Месяцы/Дни = ")), this);
    EditYMD = ResultField(T(KV_TEXT("Результат :  Общее количество лет/меясцев/дней")), this);

    RadioGroup5 = new RadioGroup(
        T(KV_TEXT("Порядок подсчета : ")),
        {T(KV_TEXT("365/30 дней")), T(KV_TEXT("Календарный (страховой стаж)"))}, 2, this);
    RadioGroup5->SetItemIndex(static_cast<int>(ServiceMethod::Days365));
    Hint(RadioGroup5, T(KV_TEXT("365/30 дней: дни каждого периода в годах по 365 и месяцах по 30 "
                                "дней. Календарный: в календарных месяцах, каждые 30 дней - "
                                "месяц, 12 месяцев - год (страховой стаж, приказ Минтруда "
                                "№ 585н, п. 21)")));
    LabelBand = new QLabel(this);
    LabelBand->setWordWrap(true);  // a long band line wraps rather than widening the page
    Hint(LabelBand, T(KV_TEXT("Пособие по временной нетрудоспособности по страховому стажу "
                              "(ст. 7 закона № 255-ФЗ)")));

    Memo1 = new QPlainTextEdit(this);
    Memo1->setFont(FixedPitchFont());
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Tab walks on through the page: a tab character would only spoil the protocol's columns.
    Memo1->setTabChangesFocus(true);
    // Enter is the window's "Ввод" everywhere on the page but here, where it breaks the line.
    Memo1->installEventFilter(this);

    // ---- layout: the entry on top, the totals under it, the protocol takes the rest
    auto* dates = new QGridLayout;
    dates->addWidget(Label21, 0, 0);
    dates->addWidget(EditDate1, 0, 1);
    dates->addWidget(Label22, 1, 0);
    dates->addWidget(EditDate2, 1, 1);
    auto* boxes = new QVBoxLayout;
    boxes->setSpacing(0);
    boxes->addWidget(CheckBox2);
    boxes->addWidget(CB_ymd);
    auto* excel = new QHBoxLayout;
    excel->addWidget(CB_Excel);
    excel->addWidget(SpeedButton2);
    excel->addStretch(1);
    boxes->addLayout(excel);
    auto* buttons = new QVBoxLayout;
    buttons->setSpacing(2);
    buttons->addWidget(BitBtn8);
    buttons->addWidget(BitBtn9);
    buttons->addWidget(BitBtn10);
    auto* entry = new QHBoxLayout;
    entry->addLayout(dates, 1);
    entry->addWidget(RadioGroup3);
    entry->addLayout(boxes);
    entry->addLayout(buttons);

    auto* totals = new QHBoxLayout;
    totals->addWidget(LabelCDays);
    totals->addWidget(EditCDays, 1);
    totals->addSpacing(12);
    totals->addWidget(LabelYMD);
    totals->addWidget(EditYMD, 2);
    auto* method = new QHBoxLayout;
    method->addWidget(RadioGroup5);
    method->addWidget(LabelBand, 1);

    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(6, 6, 6, 6);
    page->addLayout(entry);
    page->addLayout(totals);
    page->addLayout(method);
    page->addWidget(Memo1, 1);

    connect(BitBtn8, &QPushButton::clicked, this, &ServicePage::BitBtn8Click);
    connect(BitBtn9, &QPushButton::clicked, this, &ServicePage::BitBtn9Click);
    connect(BitBtn10, &QPushButton::clicked, this, &ServicePage::BitBtn10Click);
    connect(CB_ymd, &QCheckBox::toggled, this, &ServicePage::CB_ymdClick);
    connect(CB_Excel, &QCheckBox::toggled, this, &ServicePage::CB_ExcelClick);
    connect(SpeedButton2, &QToolButton::clicked, this, &ServicePage::SpeedButton2Click);
    // The band belongs to the figures it was worked out from.
    connect(RadioGroup5, &RadioGroup::Clicked, LabelBand, &QLabel::clear);

    // The protocol starts with its column header (the main window's creation, step 4).
    FEntryCount = 0;
    SetProtocolLines(NewServiceProtocol());
    Memo1->document()->setModified(false);
}

ServicePage::~ServicePage() = default;

bool ServicePage::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Memo1 && event->type() == QEvent::ShortcutOverride) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        if (enter && (key->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier)) == 0) {
            event->accept();  // the editor gets the key, the window's shortcut does not
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

bool ServicePage::ProtocolChanged() const {
    return Memo1->document()->isModified();
}

ServiceProtocol ServicePage::ProtocolLines() const {
    const QTextDocument* doc = Memo1->document();
    ServiceProtocol lines;
    if (doc->isEmpty()) return lines;
    lines.reserve(static_cast<std::size_t>(doc->blockCount()));
    // Block texts, not toPlainText(): that one turns the no-break space (byte 0xA0) into a blank.
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) lines.push_back(From(b.text()));
    return lines;
}

void ServicePage::SetProtocolLines(const ServiceProtocol& lines) {
    QStringList texts;
    texts.reserve(static_cast<qsizetype>(lines.size()));
    for (const auto& line : lines) texts.push_back(ToQ(line));
    Memo1->setPlainText(texts.join(QLatin1Char('\n')));
    // New lines are a change to keep; the commands that start, load or save a protocol say so.
    Memo1->document()->setModified(true);
}

void ServicePage::AppendProtocolLine(const std::string& line) {
    // On an empty editor this fills its one empty block: no empty line stays in front.
    Memo1->appendPlainText(ToQ(line));
    Memo1->document()->setModified(true);
}

void ServicePage::FocusField(int field) {
    switch (static_cast<EntryField>(field)) {
        case EntryField::Date1:
            EditDate1->setFocus();
            break;
        case EntryField::Date2:
            EditDate2->setFocus();
            break;
        case EntryField::None:
            break;
    }
}

void ServicePage::BitBtn8Click() {
    if (evaluating_) return;
    const PeriodEntryResult r =
        EnterPeriod({From(EditDate1->text()), From(EditDate2->text()), CB_ymd->isChecked(),
                     RadioGroup3->ItemIndex() == 1, CheckBox2->isChecked()},
                    FEntryCount + 1);
    if (!r.Ok) {
        ShowError(window(), T(r.Message));
    } else {
        ++FEntryCount;
        AppendProtocolLine(r.Line);
        if (r.PrepareNext) {
            EditDate1->setText(T(r.NextDate1));
            EditDate2->clear();
        }
    }
    FocusField(static_cast<int>(r.Focus));
    // After a message the field's text is selected, so the clerk retypes it at once.
    if (!r.Ok) {
        if (auto* field = qobject_cast<QLineEdit*>(focusWidget())) field->selectAll();
    }
}

void ServicePage::BitBtn9Click() {
    if (evaluating_) return;
    if (shell_.Gauge1) shell_.Gauge1->hide();
    if (CB_Excel->isChecked())
        RunSheetBatch();
    else
        EvaluateProtocol();
}

void ServicePage::EvaluateProtocol() {
    if (evaluating_) return;
    evaluating_ = true;
    // Pending events run between lines; the protocol must not change under the evaluation.
    Memo1->setReadOnly(true);
    WaitCursor wait;
    EditCDays->setText(QStringLiteral("0"));
    EditYMD->setText(QStringLiteral("0000/00/00"));
    LabelBand->clear();
    ServiceProtocol lines = ProtocolLines();
    const ServiceProtocol before = lines;
    const bool changed = ProtocolChanged();
    const ProtocolResult r =
        kv::EvaluateProtocol(lines, Method(), [] { QCoreApplication::processEvents(); });
    SetProtocolLines(lines);
    // Evaluating a saved protocol again writes the same figures: nothing new to keep.
    Memo1->document()->setModified(changed || lines != before);
    EditCDays->setText(T(r.DaysText));
    EditYMD->setText(T(r.YmdText));
    LabelBand->setText(T(r.BandText));
    Memo1->setReadOnly(false);
    evaluating_ = false;
}

ServiceMethod ServicePage::Method() const {
    return RadioGroup5->ItemIndex() == 1 ? ServiceMethod::Calendar : ServiceMethod::Days365;
}

int ServicePage::MethodIndex() const {
    return static_cast<int>(Method());
}

void ServicePage::SetMethod(int index) {
    RadioGroup5->SetItemIndex(index == 1 ? 1 : 0);
}

void ServicePage::BitBtn10Click() {
    if (evaluating_) return;
    if (!Memo1->document()->isEmpty() &&
        !Dialogs().Confirm(window(), BitBtn10->text(),
                           T(KV_TEXT("Вы действительно желаете очистить протокол ?"))))
        return;
    FEntryCount = 0;
    SetProtocolLines(NewServiceProtocol());
    Memo1->document()->setModified(false);  // the clerk chose to drop it
}

void ServicePage::CB_ymdClick() {
    const bool ready = CB_ymd->isChecked();
    Hint(EditDate1, ready ? T(KV_TEXT("Уже расчитанный период (гггг/мм/дд)"))
                          : T(KV_TEXT("Начальная Дата одного непрерывного периода")));
    Label21->setText(ready ? T(KV_TEXT("гггг.мм.дд=")) : T(KV_TEXT("Нач.Дата=")));
    EditDate2->setEnabled(!ready);
    SetFieldBackground(EditDate2, ready);
    CheckBox2->setEnabled(!ready);
}

void ServicePage::SetFieldBackground(QLineEdit* edit, bool silver) {
    if (!silver) {
        edit->setPalette(QPalette());  // back to the window's own colours
        return;
    }
    QPalette p = edit->palette();
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        p.setColor(group, QPalette::Base, QColor(0xC0, 0xC0, 0xC0));
    edit->setPalette(p);
}

void ServicePage::N10Click() {
    if (evaluating_) return;
    const QStringList filters = {T(KV_TEXT("Текстовые файлы (*.TXT *.txt)")),
                                 T(KV_TEXT("Excel-таблицы (*.xls)")), T(KV_TEXT("Все файлы (*)"))};
    const QString path = Dialogs().OpenFile(window(), OpenTitle(), lastPath_, filters, filters[0]);
    if (path.isEmpty()) return;
    ServiceProtocol lines;
    std::string error;
    TextEncoding encoding = TextEncoding::Cp1251;
    if (!LoadProtocolFile(FileName(path), lines, error, &encoding)) {
        ShowError(window(),
                  T(KV_TEXT("Протокол не прочитан.")) + QLatin1Char('\n') + Reason(error));
        return;
    }
    lastPath_ = path;
    encoding_ = encoding;
    SetProtocolLines(lines);
    Memo1->document()->setModified(false);
}

void ServicePage::N11Click() {
    SaveProtocolAs();
}

bool ServicePage::SaveProtocolAs() {
    if (evaluating_) return false;
    const QStringList filters = {T(KV_TEXT("Текстовые файлы (*.TXT *.txt)")),
                                 T(KV_TEXT("Все файлы (*)"))};
    QString path = Dialogs().SaveFile(window(), SaveTitle(), lastPath_, filters);
    if (path.isEmpty()) return false;
    // A name typed without an extension gets the default one; the dialog has only asked about
    // the name as typed, so a file of the completed name is asked about here.
    if (QFileInfo(path).suffix().isEmpty()) {
        path += QStringLiteral(".TXT");
        if (QFileInfo::exists(path) &&
            !Dialogs().Confirm(window(), SaveTitle(),
                               T(KV_TEXT("Файл %1 уже существует.\nЗаменить его?"))
                                   .arg(QFileInfo(path).fileName())))
            return false;
    }
    std::string error;
    if (!SaveProtocolFile(FileName(path), ProtocolLines(), error, encoding_)) {
        ShowError(window(),
                  T(KV_TEXT("Протокол не сохранен.")) + QLatin1Char('\n') + Reason(error));
        return false;
    }
    lastPath_ = path;
    Memo1->document()->setModified(false);
    return true;
}

}  // namespace kv::ui
