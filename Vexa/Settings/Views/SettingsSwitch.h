#pragma once

#include <QAbstractButton>

namespace vexa {

/// An on/off switch in the page's accent colour. Only the user's click flips it and emits
/// `clicked`; `setChecked` from code emits no `clicked`, so a page can put the model's answer
/// back after acting on a click.
class SettingsSwitch final : public QAbstractButton {
    Q_OBJECT
public:
    enum class Size { regular, small };

    explicit SettingsSwitch(Size size = Size::regular, QWidget* parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& position) const override;

private:
    QSize trackSize() const;

    Size size_;
};

}  // namespace vexa
