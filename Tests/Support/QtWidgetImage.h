#pragma once

#include <QImage>
#include <QWidget>

namespace vexa::testing {

/// The widget drawn into a transparent image at the given device pixel ratio.
inline QImage renderWidget(QWidget& widget, double scale) {
    QImage image(widget.size() * scale, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::transparent);
    widget.render(&image);
    return image;
}

}  // namespace vexa::testing
