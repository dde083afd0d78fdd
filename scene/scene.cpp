#include "scene/scene.h"

#include <QString>
#include <QStringView>

#include <array>
#include <cstdint>
#include <string_view>
#include <utility>

#include "engine/codepage.h"
#include "engine/ranking.h"
#include "scene/canvas.h"
#include "scene/layout.h"
#include "scene/resources.h"

namespace kvirlan {

namespace {

constexpr TColor White{255, 255, 255};
constexpr TColor Black{0, 0, 0};
constexpr TColor GridGrey{180, 180, 180};
constexpr TColor BoardNavy{23, 52, 79};
// The colour box of the result panel after a draw, when no program won.
constexpr TColor NoWinnerGrey{128, 128, 128};

constexpr int BoardLeft = 10, BoardTop = 10;

constexpr std::u16string_view CreditsText = u"Квирлан — игра программистов";

// The pictures that the window shows, loaded once from the program's
// resources.
struct TPictures {
    QImage BG, OpenProg, ClearList, RunProg, Spd1, Spd2, Spd3, BtnTurnam, BGWiner;
};

QImage LoadPicture(const char* Name) {
    QImage Picture(QStringLiteral(":/kvirlan/") + QString::fromLatin1(Name));
    return Picture.convertToFormat(QImage::Format_RGB32);
}

const TPictures& Pictures() {
    static const TPictures P = [] {
        RegisterGameResources();
        return TPictures{LoadPicture("background.png"), LoadPicture("open.png"),
                         LoadPicture("clear.png"),      LoadPicture("start.png"),
                         LoadPicture("speed1.png"),     LoadPicture("speed2.png"),
                         LoadPicture("pause.png"),      LoadPicture("tournament.png"),
                         LoadPicture("eliminated.png")};
    }();
    return P;
}

// One line of text, put together on the stack from words, numbers (plain
// decimal) and program names (code page 1251), so that a picture is drawn
// without touching the heap. The longest line of the picture has 54
// characters; one longer than 96 would be cut.
class TLine {
  public:
    TLine& operator<<(std::u16string_view Words) {
        for (char16_t Ch : Words)
            Add(Ch);
        return *this;
    }
    TLine& operator<<(std::int32_t Number) {
        char16_t Digits[12];
        int Count = 0;
        std::int64_t Rest = Number < 0 ? -std::int64_t(Number) : Number;
        do {
            Digits[Count++] = static_cast<char16_t>(u'0' + Rest % 10);
            Rest /= 10;
        } while (Rest != 0);
        if (Number < 0)
            Add(u'-');
        while (Count > 0)
            Add(Digits[--Count]);
        return *this;
    }
    TLine& operator<<(const TShortText<NameLength>& Name) {
        for (char Byte : Name.View())
            Add(static_cast<char16_t>(Cp1251CodePoint(static_cast<std::uint8_t>(Byte))));
        return *this;
    }
    operator QStringView() const { return QStringView(Chars.data(), Length); }

  private:
    void Add(char16_t Ch) {
        if (Length < static_cast<qsizetype>(Chars.size()))
            Chars[static_cast<std::size_t>(Length++)] = Ch;
    }
    std::array<char16_t, 96> Chars;
    qsizetype Length = 0;
};

int Programs(const TGameState& S) {
    return S.ProgramCount < MaxPrograms ? S.ProgramCount : MaxPrograms;
}

// The painted buttons along the bottom. While a game runs the three speed
// buttons replace the tournament button and the field-size caption.
void DrawButtonRow(Canvas& C, const TGameState& S, const TPictures& P) {
    C.DrawPicture(BtnOpenRect.Left, BtnOpenRect.Top, P.OpenProg);
    C.PutText(11, 464, QStringLiteral(u"открыть"));
    C.DrawPicture(BtnClearRect.Left, BtnClearRect.Top, P.ClearList);
    C.PutText(59, 464, QStringLiteral(u"удалить"));
    C.DrawPicture(BtnStartRect.Left, BtnStartRect.Top, P.RunProg);
    C.PutText(114, 464, QStringLiteral(u"старт"));
    if (S.Running) {
        C.DrawPicture(BtnSpeed1Rect.Left, BtnSpeed1Rect.Top, P.Spd1);
        C.DrawPicture(BtnSpeed2Rect.Left, BtnSpeed2Rect.Top, P.Spd2);
        C.DrawPicture(BtnPauseRect.Left, BtnPauseRect.Top, P.Spd3);
    } else {
        C.DrawPicture(BtnTournamentRect.Left, BtnTournamentRect.Top, P.BtnTurnam);
        C.PutText(159, 464, QStringLiteral(u"турнир"));
        C.PutText(218, 428, QStringLiteral(u"размер поля:"));
    }
}

// The large board is a navy square with a grey outline; the small one is a
// bare grey grid with the background showing between its lines.
void DrawBoard(Canvas& C, const TGameState& S) {
    const int CS = S.CellSize;
    const int Size = S.FieldSize * CS;
    C.SetPenColor(GridGrey);
    if (S.FieldMode == LargeFieldMode) {
        C.SetBrushColor(BoardNavy);
        C.Rectangle(BoardLeft, BoardTop, Size + BoardLeft, Size + BoardTop);
        return;
    }
    C.MovePen(10, 10);
    C.LineTo(10, Size + 10);
    C.MovePen(10, 10);
    C.LineTo(Size + 10, 10);
    for (int i = 1; i <= S.FieldSize; ++i) {
        C.MovePen(i * CS + 10, 10);
        C.LineTo(i * CS + 10, Size + 11);
        C.MovePen(10, i * CS + 10);
        C.LineTo(Size + 11, i * CS + 10);
    }
}

void Stroke(Canvas& C, int L, int T, TPoint From, TPoint To) {
    C.MovePen(L + From.X, T + From.Y);
    C.LineTo(L + To.X, T + To.Y);
}

// The direction a process faces: in the small field a white chevron of two
// strokes pointing that way, in the large field one white pixel at the edge
// of the disc on that side.
void DrawDirectionMark(Canvas& C, int L, int T, int CS, bool Large, std::uint8_t Dir) {
    C.SetPenColor(White);
    if (Large) {
        const int h = CS / 2 - 1;
        TPoint Pixel;
        switch (Dir) {
        case DirLeft:
            Pixel = {2, h};
            break;
        case DirUp:
            Pixel = {h, 2};
            break;
        case DirRight:
            Pixel = {7, h};
            break;
        case DirDown:
            Pixel = {h, 7};
            break;
        default:
            return;
        }
        Stroke(C, L, T, Pixel, {Pixel.X + 1, Pixel.Y});
        return;
    }
    switch (Dir) {
    case DirLeft:
        Stroke(C, L, T, {7, 13}, {3, 9});
        Stroke(C, L, T, {4, 9}, {8, 5});
        break;
    case DirUp:
        Stroke(C, L, T, {13, 7}, {9, 3});
        Stroke(C, L, T, {9, 4}, {5, 8});
        break;
    case DirRight:
        Stroke(C, L, T, {CS - 8, 13}, {CS - 4, 9});
        Stroke(C, L, T, {CS - 5, 9}, {CS - 9, 5});
        break;
    case DirDown:
        Stroke(C, L, T, {13, CS - 8}, {9, CS - 4});
        Stroke(C, L, T, {9, CS - 5}, {5, CS - 9});
        break;
    default:
        break;
    }
}

// While a game is on, every process is a disc in its program's colour with
// its direction mark; free cells show the board. Between games the large
// board shows a black dot in every cell and the small board nothing.
void DrawCells(Canvas& C, const TGameState& S) {
    const int CS = S.CellSize;
    const bool Large = S.FieldMode == LargeFieldMode;
    const int N = S.FieldSize < MaxFieldSize ? S.FieldSize : MaxFieldSize;
    if (!S.Running) {
        if (!Large)
            return;
        C.SetBrushColor(Black);
        C.SetPenColor(Black);
        for (int y = 1; y <= N; ++y)
            for (int x = 1; x <= N; ++x) {
                const int L = (x - 1) * CS + BoardLeft, T = (y - 1) * CS + BoardTop;
                C.Ellipse(L + 1, T + 1, L + CS - 1, T + CS - 1);
            }
        return;
    }
    for (int y = 1; y <= N; ++y)
        for (int x = 1; x <= N; ++x) {
            const TCell& Cell = S.Field[x][y];
            if (Cell.Free)
                continue;
            const int L = (x - 1) * CS + BoardLeft, T = (y - 1) * CS + BoardTop;
            C.SetBrushColor(Cell.Prog.Color);
            C.SetPenColor(Large ? Cell.Prog.Color : White);
            C.Ellipse(L + 1, T + 1, L + CS - 1, T + CS - 1);
            DrawDirectionMark(C, L, T, CS, Large, Cell.Dir);
        }
}

// The table of loaded programs: place, colour, number, name, living
// processes and highest generation. While a timer-driven game runs the rows
// are ranked and a program without living processes lies on a red bar.
void DrawScoreboard(Canvas& C, const TGameState& S, const TPictures& P) {
    const int N = Programs(S);
    if (N == 0)
        return;
    C.SetFontColor(White);
    C.SetBrushStyle(TBrushStyle::Clear);
    C.PutText(424, 8, QStringLiteral(u"Место      Имя программы      Процессы   Поколение"));

    const bool Ranked = S.Running && !S.TournamentActive;
    TIndexed<int, 1, MaxPrograms> Order;
    if (Ranked)
        Order = RankPrograms(S.ProcessCount, N);
    else
        for (int r = 1; r <= N; ++r)
            Order[r] = r;

    for (int r = 1; r <= N; ++r) {
        const int k = Order[r];
        const int y = 15 * r + 15;
        if (Ranked && S.ProcessCount[k] == 0) {
            C.SetPenColor(White);
            C.SetBrushStyle(TBrushStyle::Clear);
            C.StretchPicture({426, y, 700, y + 14}, P.BGWiner);
            C.Rectangle(426, y, 700, y + 14);
        }
        C.SetBrushStyle(TBrushStyle::Clear);
        C.SetPenColor(White);
        C.PutText(437, y, TLine() << r);
        C.PutText(490, y, TLine() << k << u":");
        C.PutText(510, y, TLine() << S.Programs[k].Name);
        C.PutText(600, y, TLine() << S.ProcessCount[k]);
        C.PutText(662, y, TLine() << S.Programs[k].MaxGeneration);
        C.SetBrushColor(S.Programs[k].Color);
        C.Rectangle(478, y + 2, 488, y + 12);
    }
}

// The credits, and in the place of a web address at the right how many
// programs are loaded of the most the game holds, which a player filling
// the list runs into.
void DrawCounters(Canvas& C, const TGameState& S, const TShownCounters& Counters) {
    const int Width = C.Image().width(), Height = C.Image().height();
    C.SetFontColor(White);
    C.SetBrushStyle(TBrushStyle::Clear);
    C.PutText(3, Height - 47, CreditsText);
    C.PutText(Width - 120, Height - 47,
              TLine() << u"Программ: " << Programs(S) << u" из " << MaxPrograms);
    C.PutText(310, 433, TLine() << u"Время: " << Counters.ElapsedSeconds << u" секунд");
    C.PutText(310, 448, TLine() << u"Циклы: " << Counters.CycleCount);
}

// The panel that announces the winner, or the draw of a tournament, over
// the middle of the picture.
void DrawResultPanel(Canvas& C, const TGameState& S, const TShownCounters& Counters,
                     const TPictures& P) {
    const int cx = C.Image().width() / 2, cy = C.Image().height() / 2;
    C.StretchPicture({cx - 200, cy - 100, cx + 200, cy + 100}, P.BG);
    C.SetBrushStyle(TBrushStyle::Clear);
    C.SetPenColor(White);
    C.Rectangle(cx - 200, cy - 100, cx + 200, cy + 100);

    const bool HasWinner = !S.DrawResult && TIndexed<int, 1, MaxPrograms>::InRange(S.Winner);
    const TProgramRec* Winner = HasWinner ? &S.Programs[S.Winner] : nullptr;
    C.SetFontColor(White);
    C.SetBrushColor(Winner ? Winner->Color : NoWinnerGrey);
    C.Rectangle(cx - 190, cy - 88, cx - 180, cy - 78);
    C.SetBrushStyle(TBrushStyle::Clear);

    const int x = cx - 175;
    if (S.DrawResult)
        C.PutText(x, cy - 90, u"Ничья!");
    else
        C.PutText(x, cy - 90,
                  TLine() << S.Winner << u": " << (Winner ? Winner->Name : TShortText<NameLength>())
                          << u" победил.");
    C.PutText(x, cy - 75,
              TLine() << u"Общее количество времени эмуляции: " << Counters.ElapsedSeconds
                      << u" секунд.");
    C.PutText(x, cy - 60,
              TLine() << u"Общее количество циклов эмуляции: " << Counters.CycleCount << u".");
    if (!S.DrawResult)
        C.PutText(x, cy - 45,
                  TLine() << u"Количество поколений процессов: "
                          << (Winner ? Winner->MaxGeneration : 0) << u".");
}

// Step 1 of every picture: the canvas set-up that the steps after it rely on.
void SetUpCanvas(Canvas& C) {
    C.SetFontColor(White);
    C.SetFontSize(8);
    C.SetBrushStyle(TBrushStyle::Clear);
}

// The steps up to the board, and the cells too between games: what only the
// picture's size, the field size and Running decide.
void DrawStillSteps(Canvas& C, const TGameState& S, const TPictures& P) {
    SetUpCanvas(C);
    C.StretchPicture({0, 0, C.Image().width(), C.Image().height()}, P.BG);
    DrawButtonRow(C, S, P);
    DrawBoard(C, S);
    if (!S.Running)
        DrawCells(C, S);
}

// The rest, from the state's changing parts. Each step sets the pen, the
// brush and the font colour that it draws with, so it draws the same
// whatever the steps before it left set.
void DrawChangingSteps(Canvas& C, const TGameState& S, const TShownCounters& Counters,
                       const TPictures& P) {
    if (S.Running)
        DrawCells(C, S);
    DrawScoreboard(C, S, P);
    DrawCounters(C, S, Counters);
    if (S.ResultShown)
        DrawResultPanel(C, S, Counters, P);
}

} // namespace

void DrawScene(QImage& BackBuffer, const TGameState& S) {
    DrawScene(BackBuffer, S, TShownCounters{S.ElapsedSeconds, S.CycleCount});
}

void DrawScene(QImage& BackBuffer, const TGameState& S, const TShownCounters& Counters) {
    if (BackBuffer.isNull())
        return;
    const TPictures& P = Pictures();
    Canvas C(BackBuffer);
    DrawStillSteps(C, S, P);
    DrawChangingSteps(C, S, Counters, P);
}

void DrawScene(QImage& BackBuffer, const TGameState& S, const TShownCounters& Counters,
               TSceneCache& Cache) {
    if (BackBuffer.isNull())
        return;
    const TPictures& P = Pictures();
    const TSceneCache::TKey Key{BackBuffer.width(), BackBuffer.height(), S.Running,
                                S.FieldMode,        S.FieldSize,         S.CellSize};
    if (Cache.Still.isNull() || !(Cache.Key == Key)) {
        if (Cache.Still.size() != BackBuffer.size())
            Cache.Still = QImage(BackBuffer.size(), QImage::Format_RGB32);
        // The still part is a whole picture when the background covers it,
        // so that nothing of an earlier picture shows through.
        if (Cache.Still.isNull() || P.BG.isNull()) {
            Cache.Still = QImage();
            DrawScene(BackBuffer, S, Counters);
            return;
        }
        Canvas Still(Cache.Still);
        DrawStillSteps(Still, S, P);
        Cache.Key = Key;
    }
    Canvas C(BackBuffer);
    C.DrawOpaquePicture(0, 0, Cache.Still);
    SetUpCanvas(C);
    DrawChangingSteps(C, S, Counters, P);
}

} // namespace kvirlan
