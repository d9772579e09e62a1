#pragma once
// A stand-in for the program's message boxes and file dialogs: it records what the window says
// and answers file dialogs with prepared paths, so a window test never blocks on a modal box.

#include <QList>
#include <QString>
#include <QStringList>

#include "widgets/ui/dialogs.h"

namespace kv::ui::testing {

class RecordingDialogs : public UserDialogs {
  public:
    RecordingDialogs() { SetDialogs(this); }
    ~RecordingDialogs() override { SetDialogs(nullptr); }

    void ShowError(QWidget*, const QString& text) override { errors << text; }
    void ShowInformation(QWidget*, const QString& text) override { infos << text; }
    void ShowWarning(QWidget*, const QString& text) override {
        warnings << text;
        warningOpen = true;
    }
    void CloseWarning() override { warningOpen = false; }
    bool Confirm(QWidget*, const QString&, const QString& text) override {
        questions << text;
        return confirmAnswer;
    }
    Answer AskYesNoCancel(QWidget*, const QString&, const QString& text) override {
        questions << text;
        return threeWayAnswer;
    }
    // Recorded as one question of the short text and the list, answered as the questions of
    // Confirm (two words) or AskYesNoCancel.
    Answer AskWithList(QWidget*, const QString&, const QString& text, const QString& list,
                       bool warning, const QStringList& words, Answer enterAnswer) override {
        questions << text + QStringLiteral("\n\n") + list;
        listWords << words;
        listWarnings << warning;
        listEnterAnswers << enterAnswer;
        if (words.size() == 2) return confirmAnswer ? Answer::Yes : Answer::Cancel;
        return threeWayAnswer;
    }
    QString OpenFile(QWidget*, const QString&, const QString&, const QStringList&,
                     const QString&) override {
        return openAnswer;
    }
    QString SaveFile(QWidget*, const QString&, const QString&, const QStringList&) override {
        return saveAnswer;
    }

    QStringList errors;
    QStringList infos;
    QStringList warnings;
    bool warningOpen = false;  // the last warning has not been closed yet
    QStringList questions;
    QList<QStringList> listWords;  // the buttons of each AskWithList
    QList<bool> listWarnings;
    QList<Answer> listEnterAnswers;
    bool confirmAnswer = true;
    Answer threeWayAnswer = Answer::Cancel;
    QString openAnswer;
    QString saveAnswer;
};

}  // namespace kv::ui::testing
