#include "app/ui/program.h"

#include "app/ui/aboutbox.h"
#include "app/ui/mainwindow.h"
#include "text/ui/qtext.h"

namespace kv::ui {

QString ApplicationTitle() {
    return ToQ(KV_TEXT("Операции с Датами"));
}

Program::Program(const QString& programDir)
    : form_(std::make_unique<TForm1>(programDir)), about_(std::make_unique<TAboutBox>()) {
    form_->SetAboutBox(about_.get());
    // The results dialog of the text batch comes third, with the pages the first tick builds.
}

Program::~Program() {
    // The about box goes first: the main window refers to it.
    form_->SetAboutBox(nullptr);
    about_.reset();
    form_.reset();
}

}  // namespace kv::ui
