// Reads images through Qt's image plugins as any Qt program does, for the desktop tests.
//
//   qt_read OUTDIR FILE...
//   qt_read --fail-after N OUTDIR FILE...   the same through a device whose reads fail after
//                                           N bytes ("read error" its error string)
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

#include <QFile>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <iostream>
#include <vector>

namespace {

// A file's bytes through a device that fails to read past the first `limit`.
class FailingDevice final : public QIODevice {
public:
    FailingDevice(QByteArray data, qint64 limit) : data_(std::move(data)), limit_(limit) {}
    bool isSequential() const override { return true; }
    bool atEnd() const override { return at_ >= data_.size(); }

protected:
    qint64 readData(char* out, qint64 most) override
    {
        if (at_ >= limit_) {
            setErrorString(QStringLiteral("read error"));
            return -1;
        }
        const qint64 n = std::min({most, limit_ - at_, qint64(data_.size()) - at_});
        std::memcpy(out, data_.constData() + at_, std::size_t(n));
        at_ += n;
        return n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QByteArray data_;
    qint64 limit_;
    qint64 at_ = 0;
};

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
    const bool failing = argc >= 3 && std::strcmp(argv[1], "--fail-after") == 0;
    const int first = failing ? 4 : 2;
    if (argc <= first) {
        std::cerr << "usage: qt_read [--fail-after N] OUTDIR FILE...\n";
        return 2;
    }
    const QString outdir = QString::fromLocal8Bit(argv[first - 1]);
    for (int i = first; i < argc; ++i) {
        const QString path = QString::fromLocal8Bit(argv[i]);
        const QString name = QFileInfo(path).fileName();
        QFile file(path);
        std::unique_ptr<FailingDevice> device;
        if (failing) {
            if (!file.open(QIODevice::ReadOnly)) {
                std::cerr << "cannot open " << argv[i] << '\n';
                return 2;
            }
            device = std::make_unique<FailingDevice>(file.readAll(), std::atoll(argv[2]));
            device->open(QIODevice::ReadOnly);
        }
        QImageReader reader;
        if (device) {
            reader.setDevice(device.get());
            reader.setFormat("qrb");
        } else {
            reader.setFileName(path);
        }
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
