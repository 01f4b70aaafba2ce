#include "Vexa/Settings/Views/ReadingPreview.h"

#include <algorithm>
#include <cmath>

#include <QPaintEngine>
#include <QPainter>

#include "Vexa/Platform/Qt/QtLocale.h"
#include "Vexa/Settings/Views/SettingsObjectNames.h"
#include "Vexa/StatusItems/StatusDrawing.h"
#include "Vexa/StatusItems/StatusItemRenderer.h"

namespace vexa {
namespace {

constexpr int previewHeight = 24;

double drawingRatio(double ratio) { return std::clamp(ratio, 1.0, 16.0); }

}  // namespace

ReadingPreview::ReadingPreview(MenuBarItemConfig item, MetricsFrame frame, QWidget* parent)
    : ReadingPreview(std::move(item), std::move(frame), systemLocale(), parent) {}

ReadingPreview::ReadingPreview(MenuBarItemConfig item, MetricsFrame frame, Locale locale, QWidget* parent)
    : QWidget(parent), item_(std::move(item)), frame_(std::move(frame)), locale_(std::move(locale)) {
    setObjectName(SettingsObjectNames::readingPreview);
    render();
}

void ReadingPreview::setItem(MenuBarItemConfig item) {
    item_ = std::move(item);
    render();
}

void ReadingPreview::setFrame(MetricsFrame frame) {
    frame_ = std::move(frame);
    render();
}

void ReadingPreview::set(MenuBarItemConfig item, MetricsFrame frame) {
    item_ = std::move(item);
    frame_ = std::move(frame);
    render();
}

void ReadingPreview::render() {
    // The published readings that come with the model are not the preview's business. The item's
    // status item, and the other previews of it, formatted the same frame already.
    StatusRenderModel model = StatusItemRenderer::formatted(item_, frame_, locale_).model;
    // A frame that leaves the drawing as it is (the same readings) is not drawn again.
    if (model == model_ && !image_.isNull()) return;
    model_ = std::move(model);
    draw(devicePixelRatioF());
    setFixedSize(sizeHint());
    // The spoken value is already text for a person; it is never looked up as a key.
    setAccessibleName(QString::fromStdString(model_.spokenValue));
    update();
}

void ReadingPreview::draw(double ratio) {
    // At the pixels it is shown with, as the status item is drawn at the panel's: copied pixel
    // for pixel rather than drawn large and scaled down. The page shows one item with one frame in
    // more than one place (the preview strip and the item list), and the status item drew it at
    // the screen's pixels already: drawn once for all of them.
    image_ = StatusDrawing::recent(model_, drawingRatio(ratio));
    tinted_ = QImage();
}

void ReadingPreview::setGround(std::optional<QPalette::ColorRole> role) {
    if (role) setBackgroundRole(*role);
    setAutoFillBackground(role.has_value());
}

QSize ReadingPreview::sizeHint() const { return {static_cast<int>(std::ceil(model_.width)), previewHeight}; }

void ReadingPreview::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Painted at another pixel ratio than the one drawn for: another screen, or an image (the
    // engine paints on the device a widget is rendered into).
    const QPaintEngine* engine = painter.paintEngine();
    const double ratio =
        engine && engine->paintDevice() ? engine->paintDevice()->devicePixelRatioF() : devicePixelRatioF();
    if (!image_.isNull() && image_.devicePixelRatio() != drawingRatio(ratio)) draw(ratio);
    if (image_.isNull()) return;
    // The drawing is a template: only its alpha counts, coloured with the text colour.
    const QColor color = palette().color(foregroundRole());
    if (tinted_.isNull() || color != tintedWith_) {
        tinted_ = image_.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        tintedWith_ = color;
        QPainter tint(&tinted_);
        tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
        tint.fillRect(tinted_.rect(), color);
    }
    const double drawn = tinted_.devicePixelRatio();
    const QSizeF size = tinted_.deviceIndependentSize();
    const auto onPixel = [&](double at) { return std::round(at * drawn) / drawn; };
    painter.drawImage(QPointF(onPixel((width() - size.width()) / 2), onPixel((height() - size.height()) / 2)), tinted_);
}

}  // namespace vexa
