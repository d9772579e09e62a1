#include "app/ui/aboutbox.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFontMetrics>
#include <QFrame>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QPushButton>
#include <QTextEdit>
#include <QUrl>
#include <algorithm>

#include "settings/settings.h"
#include "widgets/ui/qtext.h"

// Resources of a static library are registered by hand, once, before their first use.
static void InitAboutBoxResources() {
    Q_INIT_RESOURCE(aboutbox);
}

namespace kv::ui {

namespace {

const QString kWebAddress = QStringLiteral(KV_MAKER_WEB);

QLabel* NameLabel(QWidget* parent, const QColor& color) {
    auto* l = new QLabel(parent);
    l->setFont(QFont(QStringLiteral("Arial"), 12, QFont::Bold));
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, color);
    l->setPalette(pal);
    return l;
}

QLabel* BoldLabel(const QString& text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
    return l;
}

void ReleaseOverrideCursors() {
    while (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
}

}  // namespace

QString MakerUrl() {
    return QStringLiteral("http://") + kWebAddress;
}

void TAboutBox::SetDataDir(const QString& dir) {
    const QString shown = QDir::toNativeSeparators(dir);
    const QString label = ToQ(KV_TEXT("Папка данных: "));
    // A long path keeps its end, which names the folder, and shows whole in the tooltip.
    const QString elided = DataDirLink->fontMetrics().elidedText(
        shown, Qt::ElideLeft,
        DataDirLink->width() - DataDirLink->fontMetrics().horizontalAdvance(label) - 4);
    DataDirLink->setText(label.toHtmlEscaped() + QStringLiteral("<a href=\"") +
                         QUrl::fromLocalFile(dir).toString(QUrl::FullyEncoded).toHtmlEscaped() +
                         QStringLiteral("\">") + elided.toHtmlEscaped() + QStringLiteral("</a>"));
    DataDirLink->setToolTip(shown);
}

QString TAboutBox::PicturePath() {
    static const bool registered = (InitAboutBoxResources(), true);
    (void)registered;
    return QStringLiteral(":/kronvel/kronvel.jpg");
}

TAboutBox::TAboutBox(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("About"));
    setFont(QFont(QStringLiteral("MS Sans Serif"), 8));
    setFixedSize(311, 275);
    setModal(true);

    Panel1 = new QFrame(this);
    Panel1->setGeometry(4, 4, 303, 228);
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
    Panel1->setLineWidth(2);

    ProgramIcon = new QLabel(Panel1);
    ProgramIcon->setGeometry(10, 10, 41, 57);
    ProgramIcon->setScaledContents(true);
    // The picture, the fonts and what depends on them are settled when the box is first shown
    // (Arrange), not while the program starts.

    Label6 = NameLabel(Panel1, Qt::white);
    Label6->setGeometry(64, 10, 200, 22);
    Label7 = NameLabel(Panel1, Qt::black);
    Label7->setGeometry(65, 11, 200, 22);

    ProductName = BoldLabel(ToQ(KV_TEXT("Калькулятор для Отдела кадров")), Panel1);
    ProductName->setGeometry(64, 34, 230, 16);
    Version = new QLabel(Panel1);
    Version->setGeometry(64, 52, 230, 16);

    Label1 = BoldLabel(MakerUrl(), Panel1);
    Label1->setGeometry(10, 78, 285, 16);
    Label5 = BoldLabel(kWebAddress, Panel1);
    {
        QFont f = Label5->font();
        f.setUnderline(true);
        Label5->setFont(f);
        QPalette pal = Label5->palette();
        pal.setColor(QPalette::WindowText, QColor(0, 0, 255));
        Label5->setPalette(pal);
    }
    Label5->setToolTip(kWebAddress);
    Label5->setCursor(Qt::PointingHandCursor);
    Label5->installEventFilter(this);

    Memo1 = new QTextEdit(Panel1);
    Memo1->setGeometry(6, 100, 291, 100);
    Memo1->setReadOnly(true);
    Memo1->setFocusPolicy(Qt::NoFocus);
    Memo1->setFrameStyle(QFrame::NoFrame);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    {
        QPalette pal = Memo1->palette();
        pal.setColor(QPalette::Base, QColor(192, 192, 192));
        Memo1->setPalette(pal);
    }
    Memo1->setPlainText(
        ToQ(KV_TEXT("Операции с Датами и Периодами.\n"
                    "Программа предназначена для применения в \n"
                    "Отделе Кадров.\n"
                    "В данной версии добавлена возможность проводить \n"
                    "расчеты с данными из текстовых файлов \n"
                    "и таблиц Excel.")));
    DataDirLink = new QLabel(Panel1);
    DataDirLink->setGeometry(6, 202, 291, 18);
    DataDirLink->setAlignment(Qt::AlignCenter);
    DataDirLink->setTextFormat(Qt::RichText);
    DataDirLink->setOpenExternalLinks(true);
    DataDirLink->setTextInteractionFlags(Qt::LinksAccessibleByMouse);

    Panel2 = new QFrame(this);
    Panel2->setGeometry(0, 236, 311, 39);
    Label4 = new QLabel(QStringLiteral("Beta-version"), Panel2);
    Label4->setGeometry(10, 10, 90, 20);
    OKButton = new QPushButton(QStringLiteral("OK"), Panel2);
    OKButton->setGeometry(118, 6, 75, 27);
    OKButton->setDefault(true);
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
}

void TAboutBox::Arrange() {
    if (arranged_) return;
    arranged_ = true;
    ProgramIcon->setPixmap(QPixmap(PicturePath()));
    // The link covers the address part of Label1 exactly.
    const int schemeWidth = Label1->fontMetrics().horizontalAdvance(QStringLiteral("http://"));
    Label5->setGeometry(10 + schemeWidth, 78, 285 - schemeWidth, 16);
    {
        // The box keeps its size; where the font is wider than the one it was drawn for, the
        // text gets smaller rather than broken across lines.
        QFont f = Memo1->font();
        const int room = Memo1->width() - 2 * int(Memo1->document()->documentMargin()) - 2;
        for (qreal size = f.pointSizeF(); size > 5; size -= 0.5) {
            f.setPointSizeF(size);
            int widest = 0;
            for (const QString& line : Memo1->toPlainText().split('\n'))
                widest = std::max(widest, QFontMetrics(f).horizontalAdvance(line));
            if (widest <= room) break;
        }
        Memo1->setFont(f);
        QTextCursor all = Memo1->textCursor();
        all.select(QTextCursor::Document);
        QTextBlockFormat centred;
        centred.setAlignment(Qt::AlignHCenter);
        all.mergeBlockFormat(centred);
    }
}

bool TAboutBox::ShowAbout() {
    Label6->setText(QString::fromLatin1(kProgramName.data(), kProgramName.size()));
    Label7->setText(Label6->text());
    Version->setText(QString::fromLatin1(kProgramVersion.data(), kProgramVersion.size()));
    Arrange();
    ReleaseOverrideCursors();
    const bool ok = exec() == QDialog::Accepted;
    ReleaseOverrideCursors();
    return ok;
}

void TAboutBox::Label5Click() {
    // Nothing is said when no browser can open it.
    QDesktopServices::openUrl(QUrl(MakerUrl()));
}

void TAboutBox::showEvent(QShowEvent* event) {
    Arrange();
    QDialog::showEvent(event);
}

bool TAboutBox::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Label5 && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        Label5Click();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

}  // namespace kv::ui
