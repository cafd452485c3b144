#pragma once
// Reads one QRB page as a QImage of Format_Mono, upright, colour 0 white and 1 black.
// A damaged file gives the rows recovered, white below them, with the damage named in
// the image's text "Damage", and read() says false: QImageReader::read(&image) keeps
// that image, QImage("page.qrb") stays null.

#include <QImageIOHandler>

class QrbImageHandler : public QImageIOHandler {
public:
    bool canRead() const override;
    bool read(QImage* image) override;
    bool supportsOption(ImageOption option) const override;
    QVariant option(ImageOption option) const override;

    // Whether the device, at its position, holds a QRB header; reads nothing from it.
    static bool canRead(QIODevice* device);
};
