/*
 * Keeps the full text apart from the displayed text, which is rebuilt with explicit line breaks
 * whenever the text, width or font changes. relayout() puts the result of elided() into the
 * QLabel, and heightForWidth() counts the lines of the same result.
 */
#include "Vexa/Settings/Views/ElidedLabel.h"

#include <QEvent>
#include <QTextLayout>

namespace vexa {

ElidedLabel::ElidedLabel(int maxLines, QWidget* parent) : QLabel(parent), maxLines_(maxLines) {
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

void ElidedLabel::setFullText(const QString& text) {
    if (text == fullText_ && !this->text().isNull()) return;
    fullText_ = text;
    relayout();
    updateGeometry();
}

QString ElidedLabel::elided(int width) const {
    // Without a usable width there is nothing to wrap to, so the text comes back whole.
    if (width <= 0 || fullText_.isEmpty()) return fullText_;
    QTextLayout layout(fullText_, font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    for (int i = 0; i < maxLines_; ++i) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(width);
        QString text = fullText_.mid(line.textStart(), line.textLength());
        const bool last = i == maxLines_ - 1;
        // Elides from this line's start to the end of the text, not just the part that fitted, so
        // that the overflow produces the "…".
        if (last && line.textStart() + line.textLength() < fullText_.size()) {
            text = fontMetrics().elidedText(fullText_.mid(line.textStart()).simplified(), Qt::ElideRight, width);
        }
        lines << (last ? text : text.trimmed());
    }
    layout.endLayout();
    return lines.join(QLatin1Char('\n'));
}

void ElidedLabel::relayout() {
    const QString shown = elided(contentsRect().width());
    // setText() can trigger a new layout pass, so unchanged text is skipped.
    if (shown != text()) setText(shown);
}

int ElidedLabel::heightForWidth(int width) const {
    const QString shown = elided(width);
    // Two line breaks mean three lines; empty text still reserves one.
    const int lines = shown.isEmpty() ? 1 : static_cast<int>(shown.count(QLatin1Char('\n'))) + 1;
    return lines * fontMetrics().lineSpacing() + contentsMargins().top() + contentsMargins().bottom();
}

QSize ElidedLabel::sizeHint() const {
    // A width of 0 would make elided() return the text unwrapped.
    const int width = std::max(contentsRect().width(), 1);
    return {fontMetrics().horizontalAdvance(fullText_), heightForWidth(width)};
}

QSize ElidedLabel::minimumSizeHint() const { return {0, fontMetrics().lineSpacing()}; }

void ElidedLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    relayout();
}

void ElidedLabel::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange) relayout();
}

}  // namespace vexa
