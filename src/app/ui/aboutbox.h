#pragma once
// The about box: the program's name, version and purpose, the maker's web address as a link.

#include <QDialog>

class QFrame;
class QLabel;
class QPushButton;
class QTextEdit;

namespace kv::ui {

class TAboutBox : public QDialog {
    Q_OBJECT
  public:
    explicit TAboutBox(QWidget* parent = nullptr);

    // Shows the box modally; true when it was closed with OK.
    bool ShowAbout();
    // Opens the maker's web page in the system's browser.
    void Label5Click();

    // The data folder, shown as a link that opens it.
    void SetDataDir(const QString& dir);

    // The program's picture (a JPEG in the resources).
    static QString PicturePath();

    QFrame* Panel1;
    QLabel* ProgramIcon;
    QLabel* Label6;  // the name, white, under Label7
    QLabel* Label7;  // the name, black, one pixel right and down
    QLabel* ProductName;
    QLabel* Version;
    QLabel* Label1;  // the web address with its scheme (empty in a build without a home page)
    QLabel* Label5;  // the address without the scheme over Label1: the link
    QTextEdit* Memo1;
    QLabel* DataDirLink;  // the data folder, under Memo1
    QFrame* Panel2;
    QLabel* Label4;
    QPushButton* OKButton;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    // The picture and the placing that depends on the fonts, once, before the first showing.
    void Arrange();
    // The data folder's link, shortened to the room the box gives it.
    void ShowDataDir();
    bool arranged_ = false;
    QString dataDir_;
};

// The maker's web page with its scheme: "http://" and the web address of the build.
QString MakerUrl();

}  // namespace kv::ui
