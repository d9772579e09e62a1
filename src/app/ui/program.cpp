#include "app/ui/program.h"

#include "app/ui/aboutbox.h"
#include "app/ui/mainwindow.h"
#include "widgets/ui/qtext.h"

namespace kv::ui {

QString ApplicationTitle() {
    return ToQ(KV_TEXT("Операции с Датами"));
}

Program::Program(const QString& programDir) : form_(std::make_unique<TForm1>(programDir)) {
    form_->SetAboutBox([this]() -> TAboutBox* { return &About(); });
    // The results dialog of the text batch comes with the pages the first tick builds.
}

TAboutBox& Program::About() {
    if (!about_) about_ = std::make_unique<TAboutBox>();
    return *about_;
}

Program::~Program() {
    // The main window forgets the about box first; the box goes before the window.
    form_->SetAboutBox(nullptr);
    about_.reset();
    form_.reset();
}

}  // namespace kv::ui
