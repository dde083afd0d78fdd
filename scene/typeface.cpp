#include "scene/typeface.h"

#include <QByteArray>
#include <QFile>
#include <QGlyphRun>
#include <QList>
#include <QPainter>
#include <QPointF>
#include <QString>

#include "engine/codepage.h"
#include "scene/resources.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <map>
#include <memory>

namespace kvirlan {

namespace {

QByteArray LoadGameFontData() {
    RegisterGameResources();
    QFile File(QStringLiteral(":/kvirlan/LiberationSans-Regular.ttf"));
    return File.open(QIODevice::ReadOnly) ? File.readAll() : QByteArray();
}

// The coverage of Glyphs at whole-pixel Positions along the baseline Ascent
// pixels below the text's top, in a mask that holds the text's Width x
// Height box at (Margin, Margin) with Margin pixels of room around it for
// glyphs that reach past their advance.
QImage RenderGlyphs(const QRawFont& Font, const QList<quint32>& Glyphs,
                    const QList<QPointF>& Positions, int Width, int Ascent, int Height,
                    int Margin) {
    QImage Mask(Width + 2 * Margin, Height + 2 * Margin, QImage::Format_Grayscale8);
    Mask.fill(0);
    QPainter Painter(&Mask);
    Painter.setPen(Qt::white);
    QGlyphRun Run;
    Run.setRawFont(Font);
    Run.setGlyphIndexes(Glyphs);
    Run.setPositions(Positions);
    Painter.drawGlyphRun(QPointF(Margin, Margin + Ascent), Run);
    return Mask;
}

int Advance(const QPointF& Advance) {
    return static_cast<int>(std::lround(Advance.x()));
}

// The coverage of a pixel under two glyphs, as painting white over white
// gives it: A + B - AB / 255, rounded.
int Over(int A, int B) {
    return A + B - (A * B + 127) / 255;
}

} // namespace

QRawFont GameFont(int Points) {
    static const QByteArray Data = LoadGameFontData();
    static std::map<int, QRawFont> Sizes;
    const int Pixels = std::max(1, static_cast<int>(std::lround(Points * 96.0 / 72.0)));
    auto Found = Sizes.find(Pixels);
    if (Found == Sizes.end())
        Found = Sizes.emplace(Pixels, QRawFont(Data, Pixels, QFont::PreferFullHinting)).first;
    return Found->second;
}

TTypeface::TTypeface(const QRawFont& GameFont) : Font(GameFont) {
    if (!Font.isValid())
        return;
    Ascent = static_cast<int>(std::lround(Font.ascent()));
    Height = Ascent + static_cast<int>(std::lround(Font.descent()));
    const int Margin = Height;
    // Each glyph's coverage, kept while the pairs are worked out: its box
    // (from the glyph's left edge and the text's top; none when Right <
    // Left) and its grey levels.
    struct TCoverage {
        int Left = 0, Top = 0, Right = -1, Bottom = -1;
        QImage Mask;
        int Margin = 0;
        bool Inked() const { return Left <= Right; }
        int At(int X, int Y) const {
            if (X < Left || X > Right || Y < Top || Y > Bottom)
                return 0;
            return Mask.constScanLine(Y + Margin)[X + Margin];
        }
    };
    std::vector<TCoverage> Coverage(SlotCount);
    Glyphs.resize(SlotCount);
    int MinAdvance = INT_MAX, MaxLeftReach = 0, MaxRightReach = 0;
    for (int Byte = 0; Byte < SlotCount; ++Byte) {
        const char32_t Code = Cp1251CodePoint(static_cast<std::uint8_t>(Byte));
        const auto Ch = static_cast<char16_t>(Code);
        if (Code > 0xffff || SlotOf[Ch] != 0)
            continue;
        const QList<quint32> Glyph = Font.glyphIndexesForString(QString(QChar(Ch)));
        if (Glyph.size() != 1)
            continue;
        TGlyph& G = Glyphs[std::size_t(Byte)];
        G.Advance = Advance(Font.advancesForGlyphIndexes(Glyph).front());
        G.FirstRun = static_cast<int>(Runs.size());
        TCoverage& C = Coverage[std::size_t(Byte)];
        C.Mask = RenderGlyphs(Font, Glyph, {QPointF(0, 0)}, G.Advance, Ascent, Height, Margin);
        C.Margin = Margin;
        C.Left = C.Top = INT_MAX;
        C.Right = C.Bottom = INT_MIN;
        for (int MY = 0; MY < C.Mask.height(); ++MY) {
            const uchar* Grey = C.Mask.constScanLine(MY);
            const int Y = MY - Margin;
            for (int MX = 0; MX < C.Mask.width(); ++MX) {
                const int X = MX - Margin;
                if (Grey[MX] != 0) {
                    C.Left = std::min(C.Left, X);
                    C.Right = std::max(C.Right, X);
                    C.Top = std::min(C.Top, Y);
                    C.Bottom = std::max(C.Bottom, Y);
                }
                if (Grey[MX] < MinCoverage)
                    continue;
                if (MX > 0 && Grey[MX - 1] >= MinCoverage)
                    Runs.back().To = X;
                else
                    Runs.push_back({Y, X, X});
            }
        }
        G.RunCount = static_cast<int>(Runs.size()) - G.FirstRun;
        SlotOf[Ch] = static_cast<std::uint16_t>(Byte + 1);
        MinAdvance = std::min(MinAdvance, G.Advance);
        if (C.Inked()) {
            MaxLeftReach = std::max(MaxLeftReach, -C.Left);
            MaxRightReach = std::max(MaxRightReach, C.Right + 1 - G.Advance);
        } else {
            C = TCoverage();
        }
    }
    // Glyph i + 2 starts at least MinAdvance past the end of glyph i's
    // advance, so they never meet when no glyph reaches further.
    GlyphByGlyph = MinAdvance >= MaxLeftReach + MaxRightReach;

    PairMarked.assign(std::size_t(SlotCount * SlotCount), 0);
    for (int A = 0; A < SlotCount; ++A)
        for (int B = 0; B < SlotCount; ++B) {
            const TCoverage &First = Coverage[std::size_t(A)], &Second = Coverage[std::size_t(B)];
            if (!First.Inked() || !Second.Inked())
                continue;
            const int Shift = Glyphs[std::size_t(A)].Advance;
            const int X1 = std::max(First.Left, Second.Left + Shift);
            const int X2 = std::min(First.Right, Second.Right + Shift);
            const int Y1 = std::max(First.Top, Second.Top);
            const int Y2 = std::min(First.Bottom, Second.Bottom);
            for (int Y = Y1; Y <= Y2; ++Y)
                for (int X = X1; X <= X2; ++X) {
                    const int CA = First.At(X, Y), CB = Second.At(X - Shift, Y);
                    if (CA < MinCoverage && CB < MinCoverage && Over(CA, CB) >= MinCoverage) {
                        PairPixels.push_back({Pair(A, B), X, Y});
                        PairMarked[std::size_t(Pair(A, B))] = 1;
                    }
                }
        }
    std::stable_sort(PairPixels.begin(), PairPixels.end());
}

// The typeface is made once per size, when it is first asked for.
const TTypeface& GameTypeface(int Points) {
    static std::map<int, std::unique_ptr<TTypeface>> Sizes;
    std::unique_ptr<TTypeface>& Face = Sizes[Points];
    if (!Face)
        Face = std::make_unique<TTypeface>(GameFont(Points));
    return *Face;
}

TTypeface::TTextMask TTypeface::RenderInOnePiece(QStringView Text) const {
    const QList<quint32> GlyphIndexes = Font.glyphIndexesForString(Text.toString());
    QList<QPointF> Positions;
    int Width = 0;
    for (const QPointF& Step : Font.advancesForGlyphIndexes(GlyphIndexes)) {
        Positions.append(QPointF(Width, 0));
        Width += Advance(Step);
    }
    const int Margin = Height;
    return {RenderGlyphs(Font, GlyphIndexes, Positions, Width, Ascent, Height, Margin), Width,
            Margin};
}

} // namespace kvirlan
