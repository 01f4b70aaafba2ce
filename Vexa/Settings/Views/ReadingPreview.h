#pragma once

#include <optional>

#include <QImage>
#include <QPalette>
#include <QWidget>

#include "Vexa/MenuBarItems/MenuBarItemConfig.h"
#include "Vexa/MetricsEngine/MetricSnapshot.h"
#include "Vexa/Platform/Locale.h"
#include "Vexa/StatusItems/StatusRenderModel.h"

namespace vexa {

/// One menu-bar item drawn with one frame exactly as its status item draws it, tinted with the
/// widget's text colour (white on accent-coloured ground, ink elsewhere). Its size is the item's
/// own: the render model's width by 24. Redrawn whenever a change of item or frame changes what
/// it draws (previews skip the status items' redraw throttle), and only then.
class ReadingPreview final : public QWidget {
    Q_OBJECT
public:
    /// Formats with the user's locale.
    ReadingPreview(MenuBarItemConfig item, MetricsFrame frame, QWidget* parent = nullptr);
    ReadingPreview(MenuBarItemConfig item, MetricsFrame frame, Locale locale, QWidget* parent = nullptr);

    void setItem(MenuBarItemConfig item);
    void setFrame(MetricsFrame frame);
    /// Both at once, drawn once.
    void set(MenuBarItemConfig item, MetricsFrame frame);

    const MenuBarItemConfig& item() const { return item_; }
    const StatusRenderModel& model() const { return model_; }
    /// The drawn image before tinting (black on transparent), at the widget's device pixel ratio.
    const QImage& image() const { return image_; }

    /// Fills the widget with the colour of `role` under the drawing, so that nothing under it is
    /// painted again with it: for a preview that lies where its ground is that colour alone. None
    /// (the default) leaves the ground to what lies under the widget.
    void setGround(std::optional<QPalette::ColorRole> role);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void render();
    /// Draws the model at `ratio` device pixels per point.
    void draw(double ratio);

    MenuBarItemConfig item_;
    MetricsFrame frame_;
    Locale locale_;
    StatusRenderModel model_;
    QImage image_;
    // The image tinted with `tintedWith_`, made again only when the image or the colour changes.
    QImage tinted_;
    QColor tintedWith_;
};

}  // namespace vexa
