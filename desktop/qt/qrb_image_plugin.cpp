#include "qrb_image_plugin.hpp"

#include "qrb_image_handler.hpp"

QImageIOPlugin::Capabilities QrbImagePlugin::capabilities(QIODevice* device, const QByteArray& format) const
{
    if (format == "qrb") {
        return CanRead;
    }
    if (!format.isEmpty() || device == nullptr || !device->isOpen()) {
        return {};
    }
    return device->isReadable() && QrbImageHandler::canRead(device) ? CanRead : Capabilities{};
}

QImageIOHandler* QrbImagePlugin::create(QIODevice* device, const QByteArray& format) const
{
    auto* handler = new QrbImageHandler;
    handler->setDevice(device);
    handler->setFormat(format.isEmpty() ? QByteArray("qrb") : format);
    return handler;
}
