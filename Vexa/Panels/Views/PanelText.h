#pragma once

#include <optional>
#include <vector>

#include <QColor>
#include <QFont>
#include <QString>
#include <QWidget>

#include "Vexa/Platform/Qt/ShapedLine.h"

namespace vexa {

/// Fonts of the panel: the design font the settings share (`designFont`), sized in logical pixels.
QFont panelFont(double pixels, QFont::Weight weight = QFont::Normal, bool fixedDigits = false);

/// One line of text in one or more runs that share a baseline. When the line does not fit its
/// width it first shrinks, down to `minimumScale` of its size, then elides the end of its last run.
class PanelText final : public QWidget {
public:
    struct Run {
        QString text;
        QFont font;
        QColor color;
    };

    explicit PanelText(std::vector<Run> runs, double minimumScale = 1, QWidget* parent = nullptr);
    PanelText(const QString& text, const QFont& font, const QColor& color, double minimumScale = 1,
              QWidget* parent = nullptr);

    /// All runs joined, as a person reads the line.
    QString text() const;
    const std::vector<Run>& runs() const { return runs_; }
    void setAlignment(Qt::Alignment alignment);
    /// Shows other runs; repaints (and asks for a new layout when a size the layout uses changes)
    /// only when they differ from the shown ones.
    void setRuns(std::vector<Run> runs);
    /// The same for the text of a line of one run.
    void setText(const QString& text);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    /// The runs shaped at full size, and the line's width, ascent and descent.
    struct Measure {
        std::vector<ShapedLine> lines;
        double width = 0, ascent = 0, descent = 0;
    };
    /// Measured once per runs: shaping the text is most of what drawing it costs.
    const Measure& measured() const;
    double naturalWidth(double scale) const;
    /// The line shrunk and elided to a width it does not fit at full size: the pieces shaped at the
    /// size it is drawn at, each at its start. Fitted once per runs, width and alignment.
    struct Fitted {
        double available = 0;
        Qt::Alignment alignment;
        double ascent = 0, descent = 0;
        struct Piece {
            ShapedLine line;
            double x = 0;
            std::size_t run = 0;
        };
        std::vector<Piece> pieces;
    };
    const Fitted& fitted(double available) const;

    std::vector<Run> runs_;
    double minimumScale_;
    Qt::Alignment alignment_ = Qt::AlignLeft | Qt::AlignVCenter;
    mutable std::optional<Measure> measure_;
    mutable std::optional<Fitted> fitted_;
};

}  // namespace vexa
