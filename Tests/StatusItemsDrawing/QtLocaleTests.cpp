#include <gtest/gtest.h>

#include <QLocale>

#include "Vexa/Platform/Qt/QtLocale.h"

using namespace vexa;

TEST(QtLocale, SeparatorsFollowTheQtLocale) {
    EXPECT_EQ(localeFrom(QLocale(QLocale::English, QLocale::UnitedStates)), (Locale{".", ","}));
    EXPECT_EQ(localeFrom(QLocale(QLocale::German, QLocale::Germany)), (Locale{",", "."}));
    EXPECT_EQ(formatDecimal(1234.5, localeFrom(QLocale(QLocale::German, QLocale::Germany)), 1, true), "1.234,5");
}
