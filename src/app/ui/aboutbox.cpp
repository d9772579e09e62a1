#include "app/ui/aboutbox.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFontMetrics>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QPushButton>
#include <QTextEdit>
#include <QUrl>
#include <QVBoxLayout>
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
    return QStringLiteral(KV_HOMEPAGE);
}

void TAboutBox::SetDataDir(const QString& dir) {
    dataDir_ = dir;
    ShowDataDir();
}

void TAboutBox::ShowDataDir() {
    const QString shown = QDir::toNativeSeparators(dataDir_);
    const QString label = ToQ(KV_TEXT("Папка данных: "));
    // A long path keeps its end, which names the folder, and shows whole in the tooltip.
    const QString elided = DataDirLink->fontMetrics().elidedText(
        shown, Qt::ElideLeft,
        DataDirLink->width() - DataDirLink->fontMetrics().horizontalAdvance(label) - 4);
    DataDirLink->setText(
        label.toHtmlEscaped() + QStringLiteral("<a href=\"") +
        QUrl::fromLocalFile(dataDir_).toString(QUrl::FullyEncoded).toHtmlEscaped() +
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
    setModal(true);

    Panel1 = new QFrame(this);
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
    Panel1->setLineWidth(2);

    ProgramIcon = new QLabel(Panel1);
    ProgramIcon->setScaledContents(true);
    // The picture is drawn smaller than it is stored, at the size of the box's icon.
    ProgramIcon->setFixedSize(41, 57);
    ProgramIcon->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    // The picture, the fonts and what depends on them are settled when the box is first shown
    // (Arrange), not while the program starts.

    // The name in black over the same in white, one pixel right and down: a shadow.
    Label6 = NameLabel(Panel1, Qt::white);
    Label6->setContentsMargins(0, 0, 1, 1);
    Label7 = NameLabel(Panel1, Qt::black);
    Label7->setContentsMargins(1, 1, 0, 0);

    ProductName = BoldLabel(ToQ(KV_TEXT("Калькулятор для Отдела кадров")), Panel1);
    Version = new QLabel(Panel1);

    Label1 = BoldLabel(MakerUrl(), Panel1);
    Label5 = BoldLabel(kWebAddress, Panel1);
    {
        QFont f = Label5->font();
        f.setUnderline(true);
        Label5->setFont(f);
        QPalette pal = Label5->palette();
        pal.setColor(QPalette::WindowText, QColor(0, 0, 255));
        Label5->setPalette(pal);
    }
    // A build without a home page shows no link.
    if (!kWebAddress.isEmpty()) {
        Label5->setToolTip(kWebAddress);
        Label5->setCursor(Qt::PointingHandCursor);
        Label5->installEventFilter(this);
    }

    Memo1 = new QTextEdit(Panel1);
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
    DataDirLink->setAlignment(Qt::AlignCenter);
    DataDirLink->setTextFormat(Qt::RichText);
    DataDirLink->setOpenExternalLinks(true);
    DataDirLink->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    // A long path is shortened to the room the box has (ShowDataDir).
    DataDirLink->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);

    auto* panel = new QGridLayout(Panel1);
    panel->setContentsMargins(4, 6, 4, 4);
    panel->setHorizontalSpacing(12);
    panel->setVerticalSpacing(2);
    panel->addWidget(ProgramIcon, 0, 0, 3, 1, Qt::AlignTop);
    panel->addWidget(Label6, 0, 1);
    panel->addWidget(Label7, 0, 1);
    panel->addWidget(ProductName, 1, 1);
    panel->addWidget(Version, 2, 1, Qt::AlignTop);
    panel->setRowMinimumHeight(3, 8);
    // The link lies over the address part of Label1 exactly (Arrange).
    panel->addWidget(Label1, 4, 0, 1, 2);
    panel->addWidget(Label5, 4, 0, 1, 2);
    panel->addWidget(Memo1, 5, 0, 1, 2);
    panel->addWidget(DataDirLink, 6, 0, 1, 2);
    panel->setColumnStretch(1, 1);
    panel->setRowStretch(5, 1);

    Panel2 = new QFrame(this);
    Label4 = new QLabel(QStringLiteral("Beta-version"), Panel2);
    OKButton = new QPushButton(QStringLiteral("OK"), Panel2);
    OKButton->setMinimumSize(75, 27);
    OKButton->setDefault(true);
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
    // The button in the middle, the note at the left.
    auto* bottom = new QGridLayout(Panel2);
    bottom->setContentsMargins(10, 6, 10, 6);
    bottom->addWidget(Label4, 0, 0);
    bottom->addWidget(OKButton, 0, 1);
    bottom->setColumnStretch(0, 1);
    bottom->setColumnStretch(2, 1);

    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(4, 4, 4, 0);
    box->setSpacing(4);
    box->addWidget(Panel1, 1);
    box->addWidget(Panel2);
}

void TAboutBox::Arrange() {
    if (arranged_) return;
    arranged_ = true;
    ProgramIcon->setPixmap(QPixmap(PicturePath()));
    const QString scheme = MakerUrl().left(MakerUrl().size() - kWebAddress.size());
    const int schemeWidth = Label1->fontMetrics().horizontalAdvance(scheme);
    Label5->setContentsMargins(schemeWidth, 0, 0, 0);
    {
        // The text keeps its lines as written, centred, in the 291 pixels the box was drawn
        // with: where the font is wider than the one it was drawn for, the text gets smaller
        // rather than broken across lines (down to a size still read easily; below that the
        // box grows instead).
        constexpr int kDrawnWidth = 291;
        QFont f = Memo1->font();
        const int margin = 2 * int(Memo1->document()->documentMargin()) + 4;
        const QStringList lines = Memo1->toPlainText().split('\n');
        const auto widest = [&lines](const QFont& font) {
            int w = 0;
            for (const QString& line : lines)
                w = std::max(w, QFontMetrics(font).horizontalAdvance(line));
            return w;
        };
        for (qreal size = f.pointSizeF(); size > 5; size -= 0.5) {
            f.setPointSizeF(size);
            if (widest(f) + margin <= kDrawnWidth) break;
        }
        Memo1->setFont(f);
        QTextCursor all = Memo1->textCursor();
        all.select(QTextCursor::Document);
        QTextBlockFormat centred;
        centred.setAlignment(Qt::AlignHCenter);
        all.mergeBlockFormat(centred);
        const QFontMetrics m(f);
        Memo1->setMinimumSize(widest(f) + margin, int(lines.size()) * m.lineSpacing() + margin);
    }
    // The size the box was drawn at, or more where its contents need it.
    setFixedSize(QSize(311, 275).expandedTo(minimumSizeHint()));
    layout()->activate();
    if (!dataDir_.isEmpty()) ShowDataDir();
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
    if (!MakerUrl().isEmpty()) QDesktopServices::openUrl(QUrl(MakerUrl()));
}

void TAboutBox::showEvent(QShowEvent* event) {
    Arrange();
    QDialog::showEvent(event);
}

bool TAboutBox::eventFilter(QObject* watched, QEvent* event) {
    // The link is the address, not the scheme before it.
    if (watched == Label5 && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton &&
        static_cast<QMouseEvent*>(event)->position().x() >= Label5->contentsMargins().left()) {
        Label5Click();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

}  // namespace kv::ui
