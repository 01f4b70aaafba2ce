#pragma once

#include <string>
#include <utility>

#include <QColor>
#include <QPainter>
#include <QWidget>

#include "Vexa/Platform/Qt/Symbols.h"

namespace vexa {

/// A symbol from the shared set, drawn in a colour at a square size.
class PanelSymbolIcon final : public QWidget {
public:
    PanelSymbolIcon(std::string name, QColor color, int size, QWidget* parent)
        : QWidget(parent), name_(std::move(name)), color_(std::move(color)) {
        setFixedSize(size, size);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setPen(color_);
        Symbols::draw(painter, name_, QRectF(rect()));
    }

private:
    std::string name_;
    QColor color_;
};

}  // namespace vexa
