// The game window: the only window of the program. It owns the game state
// for the whole run and the controller that decides what the player's
// presses, the timers' ticks and the field-size choice do; the window itself
// is the platform of the controller and of the engine: its two QTimers, the
// field-size choice, the open dialog and the error box, and the picture,
// which RequestRedraw composes off screen and the window copies to the
// screen in one piece.
#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QImage>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "engine/records.h"
#include "scene/scene.h"
#include "ui/controller.h"

class QComboBox;

namespace kvirlan {

// The game's title: caption of the window and of its error boxes.
QString GameTitle();

// The error box the window shows over Parent: captioned with the game's
// title, with an OK button, modal.
void ShowErrorBox(QWidget* Parent, const QString& Text);

class TfrmMain : public QWidget, public TWindowPlatform {
    Q_OBJECT

  public:
    explicit TfrmMain(QWidget* Parent = nullptr);
    ~TfrmMain() override;

    // The components, named as the game names them.
    QComboBox* cboGameType = nullptr; // the field-size choice
    QTimer tmrMain;                   // the cycle timer
    QTimer tmrTime;                   // the seconds timer

    TGameState& State() { return *Game; }
    TWindowController& Controller() { return Control; }
    const QImage& Picture() const { return BackBuffer; }
    // How many pictures the window has composed on its own account (every
    // RequestRedraw), not counting the repaints the platform asks for.
    int RedrawCount() const { return Redraws; }

    // Loads program files named by the player outside the open dialog (on
    // the command line, paths as bytes), as TWindowController::LoadProgramFiles
    // does.
    int LoadProgramFiles(const std::vector<std::string>& Files);

    // TWindowPlatform: each takes effect before it returns.
    void SetCycleTimerEnabled(bool Enabled) override;
    void SetSecondsTimerEnabled(bool Enabled) override;
    bool TimerEnabled(TWindowTimer Timer) const override;
    void SetTimerInterval(TWindowTimer Timer, int Milliseconds) override;
    void ShowFieldSizeChoice(bool Visible) override;
    void SelectFieldSize(int Item) override;
    // Composes the whole picture from the current state and shows it at once.
    void RequestRedraw() override;
    std::vector<std::string> AskProgramFiles(const std::string& LastFile) override;
    void ShowError(const std::string& Text) override;
    // On the process's standard error.
    void PrintNote(const std::string& Line) override;

  protected:
    // The two modal conversations with the player in Qt's terms, the only
    // part of the seam the window's own tests answer without a person (by
    // overriding these): the open dialog in StartDir with LastFile
    // pre-filled, whose chosen files are the bytes the system names them by
    // (which need not be valid UTF-8), and the error box. The dialog is made
    // anew for every open: a dialog kept between opens and shown again
    // swallows the first mouse press after it closes, so the player's next
    // click on a button would be lost.
    virtual QByteArrayList AskInOpenDialog(const QByteArray& LastFile, const QString& StartDir);
    virtual void ShowErrorText(const QString& Text);

    bool event(QEvent* Event) override;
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
    QTimer& Timer(TWindowTimer Which) { return Which == TWindowTimer::Cycle ? tmrMain : tmrTime; }
    void SwitchTimer(QTimer& Which, bool Enabled);

    std::unique_ptr<TGameState> Game; // about 1.4 MB, so on the heap
    TWindowController Control;
    QImage BackBuffer;
    TSceneCache SceneCache;
    int BufferWidth = 0;
    int BufferHeight = 0;
    // Set when RequestRedraw has just composed the picture that the next paint
    // copies; a paint the platform asks for on its own composes anew, so a
    // restored window shows the current state (the seconds counted meanwhile).
    bool PictureFresh = false;
    int Redraws = 0;
};

} // namespace kvirlan
