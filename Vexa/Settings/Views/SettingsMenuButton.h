#pragma once

#include <optional>
#include <string>

#include <QToolButton>

namespace vexa {

/// A borderless button that opens its menu when pressed: an optional symbol, the label in the
/// accent colour and a small chevron, at its natural size.
class SettingsMenuButton final : public QToolButton {
    Q_OBJECT
public:
    explicit SettingsMenuButton(const QString& label, std::optional<std::string> symbol = std::nullopt,
                                QWidget* parent = nullptr);

    const std::optional<std::string>& symbol() const { return symbol_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<std::string> symbol_;
};

}  // namespace vexa
