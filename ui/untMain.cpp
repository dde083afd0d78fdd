#include "ui/untMain.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QToolTip>
#include <cmath>
#include <cstdio>
#include <optional>

#include "scene/layout.h"
#include "scene/resources.h"
#include "scene/scene.h"
#include "ui/opendialog.h"

namespace kvirlan {

QString GameTitle() {
    return QStringLiteral("Квирлан");
}

void ShowErrorBox(QWidget* Parent, const QString& Text) {
    QMessageBox Box(QMessageBox::Critical, GameTitle(), Text, QMessageBox::Ok, Parent);
    Box.exec();
}

TfrmMain::TfrmMain(QWidget* Parent)
    : QWidget(Parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint),
      Game(std::make_unique<TGameState>()), Control(*Game, *this) {
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(GameTitle());
    // The icon and the typeface live with the pictures among the game's
    // compiled-in resources.
    RegisterGameResources();
    setWindowIcon(QIcon(QString::fromLatin1(WindowIconResource)));
    setFixedSize(ClientWidth, ClientHeight);

    // The field-size choice shows its items in the picture's own typeface,
    // the stand-in for the classic 8-point "MS Sans Serif" (11 pixels).
    const QStringList Families = QFontDatabase::applicationFontFamilies(
        QFontDatabase::addApplicationFont(QStringLiteral(":/kvirlan/LiberationSans-Regular.ttf")));
    QFont Font(Families.isEmpty() ? QStringLiteral("MS Sans Serif") : Families.front());
    Font.setPixelSize(11);
    setFont(Font);

    // The window paints itself wholly from a finished picture, so the
    // platform never fills it with a background colour between two pictures.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);

    cboGameType = new QComboBox(this);
    cboGameType->setObjectName(QStringLiteral("cboGameType"));
    cboGameType->setEditable(false);
    cboGameType->addItem(QStringLiteral("Маленький"));
    cboGameType->addItem(QStringLiteral("Большой"));
    cboGameType->setGeometry(GameTypeLeft, GameTypeTop, GameTypeWidth, GameTypeHeight);
    cboGameType->setFocusPolicy(Qt::StrongFocus);
    cboGameType->installEventFilter(this);

    tmrMain.setObjectName(QStringLiteral("tmrMain"));
    tmrTime.setObjectName(QStringLiteral("tmrTime"));

    FormCreate();

    // Connected after FormCreate's own selection, which must not count as
    // the player's choice; "activated" comes only from the mouse or the keys.
    connect(cboGameType, &QComboBox::activated, this,
            [this](int Item) { Control.FieldSizePicked(Item); });
    connect(&tmrMain, &QTimer::timeout, this, [this] { Control.CycleTick(); });
    connect(&tmrTime, &QTimer::timeout, this, [this] { Control.SecondTick(); });

    cboGameType->setFocus();

    if (const QScreen* Screen = QGuiApplication::primaryScreen()) {
        QRect Place(QPoint(), size());
        Place.moveCenter(Screen->availableGeometry().center());
        move(Place.topLeft());
    }
}

TfrmMain::~TfrmMain() = default;

// The off-screen picture, then the start-up state of the game, the timers
// and the field-size choice, which the controller sets.
void TfrmMain::FormCreate() {
    // The picture has the size of a classic window frame around the client
    // area; the frame is not known before the window is shown, and the
    // credits line and the result panel are placed by that size.
    BufferWidth = DefaultBufferWidth;
    BufferHeight = DefaultBufferHeight;
    BackBuffer = QImage(BufferWidth, BufferHeight, QImage::Format_RGB32);
    BackBuffer.fill(Qt::black);
    Control.Start();
}

void TfrmMain::ComposePicture() {
    const TGameState& S = *Game;
    const std::optional<TTournamentOutcome> Tournament = Control.ShownTournament();
    kvirlan::DrawScene(BackBuffer, S,
                       Tournament ? CountersOf(*Tournament)
                                  : TShownCounters{S.ElapsedSeconds, S.CycleCount},
                       SceneCache);
}

void TfrmMain::RequestRedraw() {
    ComposePicture();
    ++Redraws;
    PictureFresh = true;
    repaint();
    PictureFresh = false;
}

// The buttons are painted, not widgets: a tooltip is asked of the controller
// for the place under the pointer and shows until the pointer leaves that
// button. It is a window of its own, over the picture, which stays as it is.
bool TfrmMain::event(QEvent* Event) {
    if (Event->type() != QEvent::ToolTip)
        return QWidget::event(Event);
    const auto* Help = static_cast<QHelpEvent*>(Event);
    const std::string Text = Control.ToolTipAt(Help->pos().x(), Help->pos().y());
    if (Text.empty()) {
        QToolTip::hideText();
        Event->ignore();
        return true;
    }
    const TButtonRect* Buttons[] = {&BtnSpeed1Rect, &BtnSpeed2Rect, &BtnPauseRect};
    QRect Place;
    for (const TButtonRect* Button : Buttons)
        if (Button->Contains(Help->pos().x(), Help->pos().y()))
            Place = QRect(QPoint(Button->Left, Button->Top), QPoint(Button->Right, Button->Bottom));
    QToolTip::showText(Help->globalPos(), QString::fromStdString(Text), this, Place);
    return true;
}

void TfrmMain::paintEvent(QPaintEvent*) {
    FormPaint();
}

void TfrmMain::FormPaint() {
    if (!PictureFresh)
        ComposePicture();
    QPainter Painter(this);
    // One picture pixel per logical pixel; on a scaled screen each is
    // widened to a whole block of device pixels, never smoothed.
    Painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    Painter.drawImage(QRect(0, 0, BufferWidth, BufferHeight), BackBuffer);
}

void TfrmMain::mousePressEvent(QMouseEvent* Event) {
    MouseDown(Event);
}

// The second press of a double click reaches a widget only as a double
// click; for the game it is one more press.
void TfrmMain::mouseDoubleClickEvent(QMouseEvent* Event) {
    MouseDown(Event);
}

void TfrmMain::MouseDown(QMouseEvent* Event) {
    // A logical pixel may span several device pixels; all of them belong to it.
    const QPointF At = Event->position();
    Control.MousePressed(static_cast<int>(std::floor(At.x())), static_cast<int>(std::floor(At.y())),
                         Event->buttons() != Qt::NoButton);
    Event->accept();
}

// The field size changes by a pick with the mouse, or by the arrow keys
// while the choice has the focus; a wheel turned over it without the focus,
// on the way elsewhere, leaves it alone. As in a classic drop-down list, the
// left and right arrows step through the items like the up and down arrows.
// A press of the right or middle button on the choice is the choice's, which
// does nothing with it: it must not reach the window beneath, where it would
// count as a click and dismiss a result panel.
bool TfrmMain::eventFilter(QObject* Watched, QEvent* Event) {
    if (Watched != cboGameType)
        return QWidget::eventFilter(Watched, Event);
    switch (Event->type()) {
    case QEvent::Wheel:
        return !cboGameType->hasFocus();
    case QEvent::KeyPress: {
        const auto* Key = static_cast<QKeyEvent*>(Event);
        if ((Key->key() != Qt::Key_Left && Key->key() != Qt::Key_Right) ||
            (Key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
            return false;
        QKeyEvent Step(QEvent::KeyPress, Key->key() == Qt::Key_Left ? Qt::Key_Up : Qt::Key_Down,
                       Key->modifiers(), Key->text(), Key->isAutoRepeat());
        QCoreApplication::sendEvent(cboGameType, &Step);
        return true;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        if (static_cast<QMouseEvent*>(Event)->button() == Qt::LeftButton)
            return false;
        Event->accept();
        return true;
    default:
        return false;
    }
}

void TfrmMain::mouseReleaseEvent(QMouseEvent* Event) {
    Event->accept();
    Control.MouseReleased(Event->buttons() != Qt::NoButton);
}

int TfrmMain::LoadProgramFiles(const std::vector<std::string>& Files) {
    return Control.LoadProgramFiles(Files);
}

// Starting a QTimer that runs would start its interval anew: a timer that
// runs is left as it is, so that a restarted game keeps the cycles' phase.
void TfrmMain::SwitchTimer(QTimer& Which, bool Enabled) {
    if (Enabled == Which.isActive())
        return;
    if (Enabled)
        Which.start();
    else
        Which.stop();
}

void TfrmMain::SetCycleTimerEnabled(bool Enabled) {
    SwitchTimer(tmrMain, Enabled);
}

void TfrmMain::SetSecondsTimerEnabled(bool Enabled) {
    SwitchTimer(tmrTime, Enabled);
}

bool TfrmMain::TimerEnabled(TWindowTimer Which) const {
    return (Which == TWindowTimer::Cycle ? tmrMain : tmrTime).isActive();
}

void TfrmMain::SetTimerInterval(TWindowTimer Which, int Milliseconds) {
    Timer(Which).setInterval(Milliseconds);
}

// The choice is the only control that takes the keyboard focus, so when it
// is hidden the platform finds no other to pass the focus to and leaves it
// there: the arrow keys would go on changing the field size under a running
// game, leaving its processes outside the square in use. It gives the focus
// up before it hides, also as the window's remembered focus while the window
// is not active.
void TfrmMain::ShowFieldSizeChoice(bool Visible) {
    if (!Visible)
        cboGameType->clearFocus();
    cboGameType->setVisible(Visible);
    if (Visible && isActiveWindow())
        cboGameType->setFocus();
}

void TfrmMain::SelectFieldSize(int Item) {
    cboGameType->setCurrentIndex(Item);
}

// File names go to the loader as the bytes the system names the file by.
std::vector<std::string> TfrmMain::AskProgramFiles(const std::string& LastFile) {
    const QByteArrayList Files = AskInOpenDialog(QByteArray::fromStdString(LastFile),
                                                 QCoreApplication::applicationDirPath());
    std::vector<std::string> Names;
    for (const QByteArray& File : Files)
        Names.push_back(File.toStdString());
    return Names;
}

void TfrmMain::ShowError(const std::string& Text) {
    ShowErrorText(QString::fromStdString(Text));
}

QByteArrayList TfrmMain::AskInOpenDialog(const QByteArray& LastFile, const QString& StartDir) {
    return AskProgramFilesInDialog(this, LastFile, StartDir);
}

void TfrmMain::ShowErrorText(const QString& Text) {
    ShowErrorBox(this, Text);
}

void TfrmMain::PrintNote(const std::string& Line) {
    std::fprintf(stderr, "%s\n", Line.c_str());
    std::fflush(stderr);
}

} // namespace kvirlan
