/*
 * Copies the decimal point, group separator and percent sign of a Qt locale into UTF-8 strings,
 * for any locale or the system's.
 */
#include "Vexa/Platform/Qt/QtLocale.h"

namespace vexa {

Locale localeFrom(const QLocale& locale) {
    Locale result;
    result.decimalSeparator = locale.decimalPoint().toStdString();
    result.groupingSeparator = locale.groupSeparator().toStdString();
    result.percentSign = locale.percent().toStdString();
    return result;
}

Locale systemLocale() { return localeFrom(QLocale::system()); }

}  // namespace vexa
