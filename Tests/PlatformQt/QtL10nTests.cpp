#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTranslator>

#include "Vexa/Platform/L10n.h"
#include "Vexa/Platform/Qt/QtL10n.h"

using namespace vexa;

namespace {

class GermanForTests : public QTranslator {
public:
    bool isEmpty() const override { return false; }
    QString translate(const char* context, const char* source, const char*, int) const override {
        if (QByteArray(context) != "Meridune") return {};
        if (QByteArray(source) == "Free space") return QStringLiteral("Freier Speicher");
        if (QByteArray(source) == "%lld of %@") return QStringLiteral("%@: %lld");
        return {};
    }
};

}  // namespace

TEST(QtL10n, AsksQtAndFallsBackToTheKey) {
    installQtTranslator();
    EXPECT_EQ(L10n::text("Free space"), "Free space");

    GermanForTests german;
    QCoreApplication::installTranslator(&german);
    EXPECT_EQ(L10n::text("Free space"), "Freier Speicher");
    EXPECT_EQ(L10n::text("%lld of %@", 3, "Disk"), "3: Disk");  // arguments keep their order
    EXPECT_EQ(L10n::text("Caf\u00e9"), "Caf\u00e9");
    QCoreApplication::removeTranslator(&german);

    L10n::setTranslator(nullptr);
}
