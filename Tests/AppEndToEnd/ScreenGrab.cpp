// Saves the whole X screen named by DISPLAY to a PNG and says how much of a rectangle of it is
// not the given background colour, so a shell test can tell whether something is drawn there.
//
//   meridune-screen-grab OUT.png X Y WIDTH HEIGHT BACKGROUND   (BACKGROUND as #rrggbb, or "most")
// prints the number of pixels in the rectangle that differ from BACKGROUND; "most" takes the
// rectangle's most frequent colour as its background.
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <cstdio>
#include <cstdlib>
#include <map>

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication application(argc, argv);
    if (argc != 7) {
        std::fprintf(stderr, "usage: %s OUT.png X Y WIDTH HEIGHT #rrggbb\n", argv[0]);
        return 2;
    }
    auto* screen = QGuiApplication::primaryScreen();
    if (!screen) return 1;
    const QImage shot = screen->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
    if (!shot.save(QString::fromLocal8Bit(argv[1]))) return 1;
    const QRect area(std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]));
    QRgb background = QColor(QString::fromLatin1(argv[6])).rgb();
    if (QByteArray(argv[6]) == "most") {
        std::map<QRgb, long> counts;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                if (shot.rect().contains(x, y)) ++counts[shot.pixel(x, y) & 0xffffff];
        long best = -1;
        for (const auto& [colour, count] : counts)
            if (count > best) best = count, background = colour;
    }
    long differing = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (shot.rect().contains(x, y) && (shot.pixel(x, y) & 0xffffff) != (background & 0xffffff)) ++differing;
    std::printf("%ld\n", differing);
    return 0;
}
