#pragma once

#include <QButtonGroup>
#include <QStringList>
#include <QWidget>

namespace vexa {

/// A row of segments of which one is chosen, numbered from 0 in the order given. `idClicked`
/// tells of the user's choice only; `setSelectedIndex` from code tells nobody.
class SettingsSegmentedPicker final : public QWidget {
    Q_OBJECT
public:
    explicit SettingsSegmentedPicker(const QStringList& labels, QWidget* parent = nullptr);

    int selectedIndex() const;
    void setSelectedIndex(int index);
    /// The segments' labels, in order.
    QStringList labels() const;
    /// The segment button at `index` (for keyboard focus and tests).
    QAbstractButton* segment(int index) const;

    QSize sizeHint() const override;

signals:
    void idClicked(int index);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QButtonGroup group_;
};

}  // namespace vexa
