#pragma once
// The Qt image-format plugin: QImage("page.qrb") and QImageReader in any Qt 6 or Qt 5 program,
// found by its key "qrb", the MIME type image/x-qrb or the header's bytes.

#include <QImageIOPlugin>

class QrbImagePlugin : public QImageIOPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QImageIOHandlerFactoryInterface_iid FILE "qrb.json")

public:
    Capabilities capabilities(QIODevice* device, const QByteArray& format) const override;
    QImageIOHandler* create(QIODevice* device, const QByteArray& format = QByteArray()) const override;
};
