// Build-time tool: renders the scalable application icon into a square PNG of the size desktops ask
// for, so that the raster icons always match the SVG.
//   rz_render_icon ICON.svg SIZE OUT.png
#include <QImage>
#include <QPainter>
#include <QString>
#include <QSvgRenderer>
#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s ICON.svg SIZE OUT.png\n", argv[0]);
        return 64;
    }
    bool numeric = false;
    const int size = QString::fromLocal8Bit(argv[2]).toInt(&numeric);
    if (!numeric || size <= 0 || size > 4096) {
        std::fprintf(stderr, "%s: bad size \"%s\"\n", argv[0], argv[2]);
        return 64;
    }
    QSvgRenderer renderer(QString::fromLocal8Bit(argv[1]));
    if (!renderer.isValid()) {
        std::fprintf(stderr, "%s: cannot read the SVG \"%s\"\n", argv[0], argv[1]);
        return 1;
    }
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        renderer.render(&painter, QRectF(0, 0, size, size));
    }
    if (!image.save(QString::fromLocal8Bit(argv[3]), "PNG")) {
        std::fprintf(stderr, "%s: cannot write \"%s\"\n", argv[0], argv[3]);
        return 1;
    }
    return 0;
}
