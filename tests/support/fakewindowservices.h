// A stand-in for the window's file dialog and message box: it answers the
// dialog from a queue of prepared answers (an empty queue cancels) and
// records what the window asked and showed.
#pragma once

#include <QString>
#include <QStringList>
#include <deque>
#include <optional>

#include "ui/untMain.h"

namespace kvirlan {

struct TDialogRequest {
    QString LastFile;
    QString StartDir;
};

class FakeWindowServices : public TWindowServices {
  public:
    // Shared with the test, which keeps a pointer after handing the fake to
    // the window.
    std::deque<std::optional<QString>> Answers;
    std::vector<TDialogRequest> Requests;
    QStringList Errors;

    std::optional<QString> AskProgramFile(QWidget*, const QString& LastFile,
                                          const QString& StartDir) override {
        Requests.push_back({LastFile, StartDir});
        if (Answers.empty())
            return std::nullopt;
        std::optional<QString> Answer = Answers.front();
        Answers.pop_front();
        return Answer;
    }

    void ShowError(QWidget*, const QString& Text) override { Errors.push_back(Text); }
};

} // namespace kvirlan
