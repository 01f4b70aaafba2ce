#include "Vexa/Settings/Views/ReadingPreview.h"

#include <cmath>

#include <QPainter>

#include "Vexa/Platform/Qt/QtLocale.h"
#include "Vexa/Settings/Views/SettingsObjectNames.h"
#include "Vexa/StatusItems/StatusDrawing.h"
#include "Vexa/StatusItems/StatusItemRenderer.h"

namespace vexa {
namespace {

constexpr int previewHeight = 24;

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
    // The published readings that come with the model are not the preview's business.
    StatusRenderModel model = StatusItemRenderer::formatted(item_, frame_, locale_).model;
    // A frame that leaves the drawing as it is (the same readings) is not drawn again.
    if (model == model_ && !image_.isNull()) return;
    model_ = std::move(model);
    image_ = StatusDrawing::image(model_);
    setFixedSize(sizeHint());
    // The spoken value is already text for a person; it is never looked up as a key.
    setAccessibleName(QString::fromStdString(model_.spokenValue));
    update();
}

QSize ReadingPreview::sizeHint() const { return {static_cast<int>(std::ceil(model_.width)), previewHeight}; }

void ReadingPreview::paintEvent(QPaintEvent*) {
    if (image_.isNull()) return;
    // The drawing is a template: only its alpha counts, coloured with the text colour.
    QImage tinted = image_.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    {
        QPainter tint(&tinted);
        tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
        tint.fillRect(tinted.rect(), palette().color(foregroundRole()));
    }
    QPainter painter(this);
    const QSizeF size(model_.width, previewHeight);
    painter.drawImage(QRectF(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), size), tinted);
}

}  // namespace vexa
