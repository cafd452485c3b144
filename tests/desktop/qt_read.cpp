// Reads images through Qt's image plugins as any Qt program does, for the desktop tests.
//
//   qt_read OUTDIR FILE...
//
// For each FILE one line on standard output, tab-separated: its base name; "ok", "error"
// (QImageReader::read said false but left an image) or "failed" (no image); the image's
// format ("Mono", or Qt's number for another) and size; its "Damage" text ("-" if none);
// "null" or "image" for what QImage(FILE) gives. Every image read goes to OUTDIR/NAME.pbm
// (P4, 1 = black).

#include <QFileInfo>
#include <QCoreApplication>
#include <QImage>
#include <QImageReader>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <vector>

namespace {

void writePbm(const QString& path, const QImage& image)
{
    std::ofstream out(path.toStdString(), std::ios::binary);
    out << "P4\n" << image.width() << ' ' << image.height() << '\n';
    std::vector<char> row(std::size_t(image.width() + 7) / 8);
    for (int y = 0; y < image.height(); ++y) {
        std::fill(row.begin(), row.end(), 0);
        for (int x = 0; x < image.width(); ++x) {
            if (qGray(image.pixel(x, y)) < 128) {
                row[std::size_t(x) / 8] = char(row[std::size_t(x) / 8] | (0x80 >> (x & 7)));
            }
        }
        out.write(row.data(), std::streamsize(row.size()));
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);  // for plugin loading; no display needed
    if (argc < 3) {
        std::cerr << "usage: qt_read OUTDIR FILE...\n";
        return 2;
    }
    const QString outdir = QString::fromLocal8Bit(argv[1]);
    for (int i = 2; i < argc; ++i) {
        const QString path = QString::fromLocal8Bit(argv[i]);
        const QString name = QFileInfo(path).fileName();
        QImageReader reader(path);
        QImage image;
        const bool read = reader.read(&image);
        const char* outcome = read ? "ok" : image.isNull() ? "failed" : "error";
        const QString format = image.format() == QImage::Format_Mono ? QStringLiteral("Mono")
                                                                      : QString::number(int(image.format()));
        const QString damage = image.text("Damage").isEmpty() ? QStringLiteral("-") : image.text("Damage");
        std::cout << name.toStdString() << '\t' << outcome << '\t' << format.toStdString() << '\t' << image.width()
                  << 'x' << image.height() << '\t' << damage.toStdString() << '\t'
                  << (QImage(path).isNull() ? "null" : "image") << '\n';
        if (!image.isNull()) {
            writePbm(outdir + '/' + name + ".pbm", image);
        }
    }
    return 0;
}
