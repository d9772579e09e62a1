#include "app/ui/program.h"

#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QLibraryInfo>
#include <QPixmap>
#include <QTranslator>

#include "app/ui/aboutbox.h"
#include "app/ui/mainwindow.h"
#include "settings/datadir.h"
#include "widgets/ui/dialogs.h"
#include "widgets/ui/qtext.h"

// Resources of a static library are registered by hand, once, before their first use.
static void InitAppIconResources() {
    Q_INIT_RESOURCE(appicon);
}

namespace kv::ui {

QString ApplicationTitle() {
    return ToQ(KV_TEXT("Операции с Датами"));
}

void SetUpApplication(QCoreApplication& app) {
    QCoreApplication::setApplicationName(QString::fromLatin1(kApplicationClass));
    SetMessageTitle(ApplicationTitle());
    QGuiApplication::setWindowIcon(ProgramIcon());
    // The desktop entry's name, so the desktop matches the window to its menu entry and icon.
    QGuiApplication::setDesktopFileName(QStringLiteral(KV_APP_ID));
    InstallQtTranslation(app);
}

QTranslator* InstallQtTranslation(QCoreApplication& app) {
    auto* translator = new QTranslator(&app);
    if (!translator->load(QStringLiteral("qtbase_ru"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return nullptr;
    }
    QCoreApplication::installTranslator(translator);
    return translator;
}

WindowDataDir ChooseWindowDataDir() {
    const DataDir dir = ChooseDataDir(DataDirInputsFromProcess(
        "", QFile::encodeName(QCoreApplication::applicationDirPath() + QLatin1Char('/'))
                .toStdString()));
    return {QFile::decodeName(QByteArray::fromStdString(dir.Path)), ToQ(PrepareDataDir(dir))};
}

QIcon ProgramIcon() {
    static const bool registered = (InitAppIconResources(), true);
    (void)registered;
    // Each file read as the PNG it is, with Qt's own reader: left to detect the format, the
    // reader would first load every image plugin (JPEG, GIF, ICO) and ask it at each start.
    // The window takes every size.
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64, 128, 256}) {
        QImageReader reader(QStringLiteral(":/kronvel/icon/%1.png").arg(size), "png");
        reader.setAutoDetectImageFormat(false);
        const QImage image = reader.read();
        if (!image.isNull()) icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
}

Program::Program() : Program(ChooseWindowDataDir()) {}

Program::Program(const QString& dataDir) : Program(WindowDataDir{dataDir, QString()}) {}

Program::Program(const WindowDataDir& dir) : form_(std::make_unique<TForm1>(dir.Path)) {
    form_->SetDataDirProblem(dir.Problem);
    form_->SetAboutBox([this]() -> TAboutBox* { return &About(); });
    // The results dialog of the text batch comes with the pages the first tick builds.
}

TAboutBox& Program::About() {
    if (!about_) {
        about_ = std::make_unique<TAboutBox>();
        about_->SetDataDir(QFile::decodeName(QByteArray::fromStdString(form_->ProgramDir())));
    }
    return *about_;
}

Program::~Program() {
    // The main window forgets the about box first; the box goes before the window.
    form_->SetAboutBox(nullptr);
    about_.reset();
    form_.reset();
}

}  // namespace kv::ui
