/*
 * Shapes a text once as a single unwrapped line, keeps its advance, ascent and descent, and then
 * paints that layout at a given baseline.
 */
#include "Vexa/Platform/Qt/ShapedLine.h"

#include <QPainter>
#include <QTextOption>

namespace vexa {

ShapedLine::ShapedLine(const QString& text, const QFont& font) : layout_(std::make_unique<QTextLayout>(text, font)) {
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    layout_->setTextOption(option);
    layout_->setCacheEnabled(true);
    layout_->beginLayout();
    QTextLine line = layout_->createLine();
    if (line.isValid()) {
        // Not wrapped, so any width takes the whole text.
        line.setLineWidth(0);
        width_ = line.horizontalAdvance();
        ascent_ = line.ascent();
        descent_ = line.descent();
    }
    layout_->endLayout();
}

void ShapedLine::draw(QPainter& painter, double x, double baseline) const {
    // QTextLayout draws from the top of the line, so baseline 20 with ascent 12 starts at y = 8.
    if (layout_) layout_->draw(&painter, QPointF(x, baseline - ascent_));
}

}  // namespace vexa
