#pragma once

#include <QLabel>

namespace vexa {

/// A plain-text label that wraps onto at most `maxLines` lines and ends the last one with "…"
/// when the text needs more; long words break anywhere rather than widen the label.
class ElidedLabel final : public QLabel {
    Q_OBJECT
public:
    explicit ElidedLabel(int maxLines, QWidget* parent = nullptr);

    /// Sets the text to show; does nothing when it is the text already set.
    void setFullText(const QString& text);
    const QString& fullText() const { return fullText_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QString elided(int width) const;
    void relayout();

    int maxLines_;
    QString fullText_;
};

}  // namespace vexa
