// Paints the window's pictures and writes them as PNG files into the folder
// given on the command line (the assets folder of the source tree). The
// program is built only on request (target kvirlan_generate_assets, run by
// target regenerate_assets); the pictures it wrote are kept in the
// repository and compiled into the game.
//
// The button icons share one style: a dark navy ground, a one-pixel white
// border, and a symbol outlined in pale blue-white and filled with a lighter
// blue where it has an inside, with a soft glow around its outline.
#include <QColor>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QPolygonF>
#include <QTransform>

#include <cmath>
#include <cstdio>
#include <functional>

namespace {

const QColor Navy(49, 60, 102);
const QColor Outline(217, 237, 247);
const QColor Fill(84, 95, 136);

QImage NewPicture(int Width, int Height) {
    QImage Picture(Width, Height, QImage::Format_RGB32);
    Picture.fill(Navy);
    return Picture;
}

// The symbol's glow (two widening, fading strokes), its fill, then its
// outline.
void PaintSymbol(QPainter& P, const QPainterPath& Shape, bool Filled) {
    P.setBrush(Qt::NoBrush);
    for (auto [Width, Alpha] : {std::pair{4.5, 40}, std::pair{2.8, 70}}) {
        QColor Glow = Outline;
        Glow.setAlpha(Alpha);
        P.setPen(QPen(Glow, Width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        P.drawPath(Shape);
    }
    if (Filled) {
        P.setPen(Qt::NoPen);
        P.setBrush(Fill);
        P.drawPath(Shape);
        P.setBrush(Qt::NoBrush);
    }
    P.setPen(QPen(Outline, 1.1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    P.drawPath(Shape);
}

QPainterPath Polygon(std::initializer_list<QPointF> Points) {
    QPainterPath Path;
    Path.addPolygon(QPolygonF(QList<QPointF>(Points)));
    Path.closeSubpath();
    return Path;
}

// A 32 x 32 button: navy ground, white border, the symbol painted by Draw.
QImage Button(const std::function<void(QPainter&)>& Draw) {
    QImage Picture = NewPicture(32, 32);
    QPainter P(&Picture);
    P.setRenderHint(QPainter::Antialiasing, true);
    Draw(P);
    P.setRenderHint(QPainter::Antialiasing, false);
    P.setPen(QPen(Qt::white, 1));
    P.setBrush(Qt::NoBrush);
    P.drawRect(0, 0, 31, 31);
    return Picture;
}

// A sheet of paper with four text lines and a folded lower corner, and an
// arrow pointing right beside it.
QImage OpenProgram() {
    return Button([](QPainter& P) {
        const QPainterPath Sheet =
            Polygon({{5.5, 5.5}, {18.5, 5.5}, {18.5, 21.5}, {14.5, 25.5}, {5.5, 25.5}});
        PaintSymbol(P, Sheet, true);
        P.setPen(QPen(Outline, 1.0));
        P.drawLine(QPointF(14.5, 25.5), QPointF(14.5, 21.5));
        P.drawLine(QPointF(14.5, 21.5), QPointF(18.5, 21.5));
        for (int i = 0; i < 4; ++i)
            P.drawLine(QPointF(8.0, 9.5 + 3 * i), QPointF(i == 3 ? 13.0 : 16.0, 9.5 + 3 * i));
        PaintSymbol(P,
                    Polygon({{20.5, 14.0},
                             {23.5, 14.0},
                             {23.5, 11.0},
                             {28.0, 15.5},
                             {23.5, 20.0},
                             {23.5, 17.0},
                             {20.5, 17.0}}),
                    true);
    });
}

// A large diagonal cross over a faint rectangular frame.
QImage ClearList() {
    return Button([](QPainter& P) {
        QColor Faint = Outline;
        Faint.setAlpha(90);
        P.setPen(QPen(Faint, 1.0));
        P.setBrush(Qt::NoBrush);
        P.drawRect(QRectF(6.5, 8.5, 19, 15));
        QPainterPath Cross;
        const double c = 16, a = 9.5, t = 2.2; // centre, half-length, half-thickness
        Cross.addPolygon(QPolygonF({{c - a - t, c - a + t},
                                    {c - a + t, c - a - t},
                                    {c, c - 2 * t},
                                    {c + a - t, c - a - t},
                                    {c + a + t, c - a + t},
                                    {c + 2 * t, c},
                                    {c + a + t, c + a - t},
                                    {c + a - t, c + a + t},
                                    {c, c + 2 * t},
                                    {c - a + t, c + a + t},
                                    {c - a - t, c + a - t},
                                    {c - 2 * t, c}}));
        Cross.closeSubpath();
        PaintSymbol(P, Cross, true);
    });
}

// A trefoil: three blades around a small ring.
QImage RunProgram() {
    return Button([](QPainter& P) {
        const QPointF Centre(16, 16);
        QPainterPath Blades;
        for (int i = 0; i < 3; ++i) {
            const double Start = 90 + 120 * i - 30; // degrees, counter-clockwise from east
            QPainterPath Blade;
            const QRectF Outer(Centre.x() - 11.5, Centre.y() - 11.5, 23, 23);
            const QRectF Inner(Centre.x() - 4.5, Centre.y() - 4.5, 9, 9);
            Blade.arcMoveTo(Outer, Start);
            Blade.arcTo(Outer, Start, 60);
            Blade.arcTo(Inner, Start + 60, -60);
            Blade.closeSubpath();
            Blades.addPath(Blade);
        }
        PaintSymbol(P, Blades, true);
        QPainterPath Ring;
        Ring.addEllipse(Centre, 2.3, 2.3);
        PaintSymbol(P, Ring, false);
    });
}

QPainterPath Triangle(double Left, double Right) {
    return Polygon({{Left, 8.5}, {Right, 16.0}, {Left, 23.5}});
}

QImage Speed1() {
    return Button([](QPainter& P) { PaintSymbol(P, Triangle(10.5, 22.5), true); });
}

QImage Speed2() {
    return Button([](QPainter& P) {
        PaintSymbol(P, Triangle(5.5, 15.5), true);
        PaintSymbol(P, Triangle(16.5, 26.5), true);
    });
}

// Two upright bars: pause.
QImage Pause() {
    return Button([](QPainter& P) {
        QPainterPath Bars;
        Bars.addRect(QRectF(9.5, 8.5, 5, 15));
        Bars.addRect(QRectF(17.5, 8.5, 5, 15));
        PaintSymbol(P, Bars, true);
    });
}

// A U-turn arrow: a band that runs left, curves back on itself and runs
// right again into an arrowhead.
QImage Tournament() {
    return Button([](QPainter& P) {
        QPainterPath Centre;
        Centre.moveTo(22, 9.5);
        Centre.lineTo(12.5, 9.5);
        Centre.arcTo(QRectF(6.0, 9.5, 13, 13), 90, 180);
        Centre.lineTo(19.5, 22.5);
        QPainterPathStroker Stroker;
        Stroker.setWidth(4.5);
        Stroker.setCapStyle(Qt::FlatCap);
        Stroker.setJoinStyle(Qt::RoundJoin);
        QPainterPath Band = Stroker.createStroke(Centre);
        Band = Band.united(Polygon({{19.0, 17.0}, {27.0, 22.5}, {19.0, 28.0}}));
        PaintSymbol(P, Band.simplified(), true);
    });
}

QColor Between(QColor From, QColor To, double t) {
    auto Mix = [t](int a, int b) { return static_cast<int>(std::lround(a + (b - a) * t)); };
    return QColor(Mix(From.red(), To.red()), Mix(From.green(), To.green()),
                  Mix(From.blue(), To.blue()));
}

// A vertical gradient: rows up to FlatTop in From, rows from FlatBottom on
// in To, evenly between.
QImage Gradient(int Width, int Height, int FlatTop, int FlatBottom, QColor From, QColor To) {
    QImage Picture(Width, Height, QImage::Format_RGB32);
    for (int y = 0; y < Height; ++y) {
        const double t = y <= FlatTop      ? 0.0
                         : y >= FlatBottom ? 1.0
                                           : double(y - FlatTop) / (FlatBottom - FlatTop);
        const QRgb Row = Between(From, To, t).rgb();
        for (int x = 0; x < Width; ++x)
            Picture.setPixel(x, y, Row);
    }
    return Picture;
}

// The window's icon: a piece of the arena, three processes on the navy
// board facing each other. It is drawn for 64 x 64 pixels and scaled to the
// other sizes that desktops look for.
QImage Icon(int Size = 64) {
    QImage Picture(Size, Size, QImage::Format_ARGB32);
    Picture.fill(Qt::transparent);
    QPainter P(&Picture);
    P.setRenderHint(QPainter::Antialiasing, true);
    if (Size != 64)
        P.scale(Size / 64.0, Size / 64.0);
    P.setPen(QPen(QColor(180, 180, 180), 2));
    P.setBrush(QColor(23, 52, 79));
    P.drawRoundedRect(QRectF(2, 2, 60, 60), 8, 8);
    struct TDisc {
        QPointF Centre;
        QColor Color;
        double Angle; // where the chevron points, degrees clockwise from east
    };
    for (const TDisc& D :
         {TDisc{{20, 22}, QColor(160, 199, 41), 0}, TDisc{{44, 22}, QColor(221, 52, 0), 180},
          TDisc{{32, 44}, QColor(192, 0, 255), 270}}) {
        P.setPen(QPen(Qt::white, 2));
        P.setBrush(D.Color);
        P.drawEllipse(D.Centre, 10, 10);
        QTransform T;
        T.translate(D.Centre.x(), D.Centre.y());
        T.rotate(D.Angle);
        P.setPen(QPen(Qt::white, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        P.setBrush(Qt::NoBrush);
        P.drawPolyline(T.map(QPolygonF({{-1.5, -4.5}, {3.5, 0}, {-1.5, 4.5}})));
    }
    return Picture;
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication App(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT-FOLDER\n", argv[0]);
        return 2;
    }
    const QDir Out(QString::fromLocal8Bit(argv[1]));
    const std::pair<QString, QImage> Pictures[] = {
        {"background.png", Gradient(10, 465, 54, 464, QColor(49, 60, 102), QColor(104, 143, 161))},
        {"eliminated.png", Gradient(10, 14, 2, 12, QColor(151, 0, 0), QColor(82, 0, 0))},
        {"open.png", OpenProgram()},
        {"clear.png", ClearList()},
        {"start.png", RunProgram()},
        {"speed1.png", Speed1()},
        {"speed2.png", Speed2()},
        {"pause.png", Pause()},
        {"tournament.png", Tournament()},
        {"icon.png", Icon()},
        {"icons/16.png", Icon(16)},
        {"icons/22.png", Icon(22)},
        {"icons/24.png", Icon(24)},
        {"icons/32.png", Icon(32)},
        {"icons/48.png", Icon(48)},
        {"icons/128.png", Icon(128)},
        {"icons/256.png", Icon(256)},
    };
    Out.mkpath(QStringLiteral("icons"));
    for (const auto& [Name, Picture] : Pictures) {
        const QString Path = Out.filePath(Name);
        if (!Picture.save(Path, "PNG")) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(Path));
            return 1;
        }
    }
    return 0;
}
