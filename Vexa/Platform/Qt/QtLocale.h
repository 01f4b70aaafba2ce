#pragma once

#include <QLocale>

#include "Vexa/Platform/Locale.h"

namespace vexa {

/// The separators and percent sign of a Qt locale.
Locale localeFrom(const QLocale& locale);

/// The user's locale (QLocale::system()).
Locale systemLocale();

}  // namespace vexa
