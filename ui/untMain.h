// The game window: the only window of the program. It owns the game state
// for the whole run, turns presses on the painted buttons into engine calls,
// runs one cycle per tick of its cycle timer and counts the seconds of a game
// with its seconds timer. It draws nothing itself: DrawScene composes every
// picture off screen and the window copies it in one piece.
#pragma once

#include <QImage>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <memory>

#include "engine/control.h"
#include "engine/records.h"
#include "ui/scene.h"

class QComboBox;

namespace kvirlan {

// The window's two modal conversations with the player: choosing a program
// file and reading a failure. They sit behind this interface so that the
// tests can answer them without a person.
class TWindowServices {
  public:
    virtual ~TWindowServices() = default;
    // Shows the open-file dialog in StartDir with LastFile pre-filled; the
    // chosen names (a typed one need not exist) in the order the dialog
    // shows them, or none when cancelled.
    virtual QStringList AskProgramFiles(QWidget* Parent, const QString& LastFile,
                                        const QString& StartDir) = 0;
    // An error box captioned with the game's title, with an OK button.
    virtual void ShowError(QWidget* Parent, const QString& Text) = 0;
};

// The real dialog and message box. The dialog is made anew for every open:
// a dialog kept between opens and shown again swallows the first mouse press
// after it closes, so the player's next click on a button would be lost.
class TDialogServices : public TWindowServices {
  public:
    QStringList AskProgramFiles(QWidget* Parent, const QString& LastFile,
                                const QString& StartDir) override;
    void ShowError(QWidget* Parent, const QString& Text) override;
};

// The game's title: caption of the window and of its error boxes.
QString GameTitle();

// A failure's message as the player reads it: a full stop is added when the
// last character sorts after ".", so "File not found" becomes
// "File not found." while "Done." or "Stop!" stay as they are.
QString MessageWithFullStop(const QString& Message);

// The cycle timer's two paces.
constexpr int SlowCycleInterval = 200;
constexpr int FastCycleInterval = 10;
constexpr int SecondsInterval = 1000;

class TfrmMain : public QWidget, public EngineHost {
    Q_OBJECT

  public:
    // Without Services the window uses the real dialog and message box.
    explicit TfrmMain(std::unique_ptr<TWindowServices> Services = nullptr,
                      QWidget* Parent = nullptr);
    ~TfrmMain() override;

    // The components, named as the game names them.
    QComboBox* cboGameType = nullptr; // the field-size choice
    QTimer tmrMain;                   // the cycle timer
    QTimer tmrTime;                   // the seconds timer

    TGameState& State() { return *Game; }
    const QImage& Picture() const { return BackBuffer; }
    // How many pictures the window has composed on its own account (every
    // DrawScene), not counting the repaints the platform asks for.
    int RedrawCount() const { return Redraws; }
    const QString& LastProgramFile() const { return LastFile; }

    // A press at (X, Y) in client coordinates, of any mouse button.
    void FormMouseDown(Qt::MouseButton Button, int X, int Y);
    void OpenProgram();
    // Loads the files in order, each as if it alone had been chosen in the
    // open dialog: a program that loads shows at once, one that fails shows
    // its error box, and the next file follows either way. Files beyond the
    // 15th program are not opened. Returns how many of Files were opened.
    int LoadProgramFiles(const QStringList& Files);
    void TogglePause();
    void cboGameTypeChange(int Index);
    void tmrMainTimer();
    void tmrTimeTimer();

    // Composes the whole picture from the current state and shows it at once.
    void DrawScene();

    // EngineHost: each takes effect before it returns.
    void RequestRedraw() override;
    void SetCycleTimerEnabled(bool Enabled) override;
    void SetSecondsTimerEnabled(bool Enabled) override;
    void SetGameTypeVisible(bool Visible) override;

  protected:
    void paintEvent(QPaintEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseDoubleClickEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

  private:
    void FormCreate();
    // The window's own paint handler: copies the finished picture.
    void FormPaint();
    void MouseDown(QMouseEvent* Event);
    // Draws the picture from the state into BackBuffer.
    void ComposePicture();

    std::unique_ptr<TWindowServices> Services;
    std::unique_ptr<TGameState> Game; // about 1.4 MB, so on the heap
    QImage BackBuffer;
    int BufferWidth = 0;
    int BufferHeight = 0;
    // Set when DrawScene has just composed the picture that the next paint
    // copies; a paint the platform asks for on its own composes anew, so a
    // restored window shows the current state (the seconds counted meanwhile).
    bool PictureFresh = false;
    // The figures of the last tournament's final picture, held while its
    // result panel is up: the tournament has set the state's counters back
    // to zero, yet every picture drawn until the panel is dismissed shows
    // the same panel and counters.
    std::optional<TShownCounters> TournamentCounters;
    int Redraws = 0;
    // A press on the open button made while a mouse button is down opens
    // the dialog when the last button comes up.
    bool ButtonsHeld = false;
    bool OpenOnRelease = false;
    QString LastFile;
};

} // namespace kvirlan
