#pragma once

#include <memory>

#include <QFont>
#include <QString>
#include <QTextLayout>

class QPainter;

namespace vexa {

/// A line of text in one font, shaped once: its width and every drawing of it use the same
/// glyphs, where measuring a string and drawing it would each shape it again.
class ShapedLine {
public:
    ShapedLine() = default;
    ShapedLine(const QString& text, const QFont& font);

    /// The advance of the whole line.
    double width() const { return width_; }
    /// The line's ascent and descent together, as a one-line layout of the text would be high.
    double height() const { return ascent_ + descent_; }
    double ascent() const { return ascent_; }
    double descent() const { return descent_; }
    /// Draws the line in the painter's pen, starting at `x` on the baseline `baseline`.
    void draw(QPainter& painter, double x, double baseline) const;

private:
    std::unique_ptr<QTextLayout> layout_;
    double width_ = 0;
    double ascent_ = 0;
    double descent_ = 0;
};

}  // namespace vexa
