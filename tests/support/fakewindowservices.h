// A stand-in for the window's file dialog and message box: it answers the
// dialog from a queue of prepared answers, each the files chosen at once (an
// empty answer or an empty queue cancels), and records what the window asked
// and showed.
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

class FakeWindowServices : public TWindowServices {
  public:
    // Shared with the test, which keeps a pointer after handing the fake to
    // the window.
    std::deque<QByteArrayList> Answers;
    std::vector<TDialogRequest> Requests;
    QStringList Errors;

    QByteArrayList AskProgramFiles(QWidget*, const QByteArray& LastFile,
                                   const QString& StartDir) override {
        Requests.push_back({LastFile, StartDir});
        if (Answers.empty())
            return {};
        QByteArrayList Answer = Answers.front();
        Answers.pop_front();
        return Answer;
    }

    void ShowError(QWidget*, const QString& Text) override { Errors.push_back(Text); }
};

} // namespace kvirlan
