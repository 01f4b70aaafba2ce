#pragma once

#include <QColor>
#include <QPalette>

#include "Vexa/Preferences/VexaTheme.h"

namespace vexa {

/// A theme's settings palette as Qt colours, converted in this one place.
struct SettingsColors {
    QColor accent;
    QColor deep;
    QColor paper;
    QColor inset;
    QColor ink;
    QColor muted;
    QColor border;
    QColor wash;
    QColor lightInk;

    static SettingsColors of(VexaTheme theme);

    /// The Qt palette of a settings page: every role set, so nothing of the desktop's own palette
    /// (a dark one, say) shows through. Text is `ink` on `paper`, the control tint `accent`.
    QPalette palette() const;
};

}  // namespace vexa
