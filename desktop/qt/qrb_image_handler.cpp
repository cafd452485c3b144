#include "qrb_image_handler.hpp"

#include "damage_text.hpp"
#include "qrb/decode.hpp"
#include "qrb/info.hpp"
#include "qrb/limits.hpp"

#include <QFileDevice>
#include <QImage>
#include <QIODevice>
#include <QSize>
#include <QVariant>

#include <cstring>
#include <span>

namespace {

constexpr qint64 kHeaderBytes = QRB_HEADER_SIZE;

std::span<const std::uint8_t> bytesOf(const QByteArray& data)
{
    return {reinterpret_cast<const std::uint8_t*>(data.constData()), std::size_t(data.size())};
}

qrb::Description describePeeked(QIODevice* device)
{
    return qrb::describe(bytesOf(device->peek(kHeaderBytes)));
}

// Whether the device stopped short of its end with an error: a file's read error, or any
// device that is not at its end after readAll().
bool readFailed(QIODevice* device)
{
    if (const auto* file = qobject_cast<const QFileDevice*>(device)) {
        return file->error() != QFileDevice::NoError;
    }
    return !device->atEnd();
}

// Within the project's pixel limit, and not empty.
bool decodable(const qrb::FileInfo& info)
{
    const std::uint64_t pixels = std::uint64_t{info.width} * info.height;
    return pixels != 0 && pixels <= qrb::kDefaultMaxPixels;
}

} // namespace

bool QrbImageHandler::canRead(QIODevice* device)
{
    return device != nullptr && bool(describePeeked(device));
}

bool QrbImageHandler::canRead() const
{
    if (!canRead(device())) {
        return false;
    }
    setFormat("qrb");
    return true;
}

bool QrbImageHandler::read(QImage* image)
{
    const QByteArray file = device()->readAll();
    const bool cut = readFailed(device());
    const qrb::Description header = qrb::describe(bytesOf(file));
    if (!header || !decodable(*header)) {
        return false;
    }
    QImage page(int(header->width), int(header->height), QImage::Format_Mono);
    if (page.isNull()) {
        return false;  // out of memory
    }
    page.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
    page.fill(0);
    const qrb::DecodeResult result = qrb::decodeRows(
        bytesOf(file),
        [&](const qrb::DecodedRow& row) {
            std::memcpy(page.scanLine(int(row.uprightIndex)), row.bits.data(), row.bits.size());
            return true;
        },
        qrb::PixelValues::BlackIsOne);
    // A read error is the device's, not damage in the file: the rows read are kept, and the
    // error named as such.
    if (cut) {
        page.setText("Damage", QStringLiteral("QRB %1: %2")
                                   .arg(QString::fromUtf8(qrb::statusText(qrb::DecodeStatus::CannotRead)),
                                        device()->errorString()));
    } else if (!result.complete()) {
        page.setText("Damage", QString::fromStdString(qrb::desktop::damageText(result)));
    }
    *image = page;
    return result.complete() && !cut;
}

bool QrbImageHandler::supportsOption(ImageOption option) const
{
    return option == Size || option == ImageFormat;
}

QVariant QrbImageHandler::option(ImageOption option) const
{
    if (option == ImageFormat) {
        return QImage::Format_Mono;
    }
    if (option == Size && device() != nullptr) {
        if (const qrb::Description header = describePeeked(device())) {
            return QSize(int(header->width), int(header->height));
        }
    }
    return {};
}
