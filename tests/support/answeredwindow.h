// The real game window with its open dialog and message box answered by
// the test: the dialog from a queue of prepared answers, each the files
// chosen at once (an empty answer or an empty queue cancels); it records
// what the window asked and showed.
#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QString>
#include <QStringList>
#include <deque>
#include <vector>

#include "ui/untMain.h"

namespace kvirlan {

struct TDialogRequest {
    QByteArray LastFile;
    QString StartDir;
};

class AnsweredWindow : public TfrmMain {
  public:
    std::deque<QByteArrayList> Answers;
    std::vector<TDialogRequest> Requests;
    QStringList Errors;

  protected:
    QByteArrayList AskInOpenDialog(const QByteArray& LastFile, const QString& StartDir) override {
        Requests.push_back({LastFile, StartDir});
        if (Answers.empty())
            return {};
        QByteArrayList Answer = Answers.front();
        Answers.pop_front();
        return Answer;
    }

    void ShowErrorText(const QString& Text) override { Errors.push_back(Text); }
};

} // namespace kvirlan
