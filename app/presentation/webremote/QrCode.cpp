#include "app/presentation/webremote/QrCode.h"

#include <QByteArray>
#include <memory>
#include <qrencode.h>

QrCode::QrCode(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    if (bytes.isEmpty())
        return;
    const std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeData(static_cast<int>(bytes.size()),
                          reinterpret_cast<const unsigned char*>(bytes.constData()), 0, QR_ECLEVEL_M),
        &QRcode_free);
    if (!code)
        return;
    _size = code->width;
    _modules.resize(static_cast<std::size_t>(_size * _size));
    // Bit 0 of each byte is the module's colour; the other bits say what part it belongs to.
    for (std::size_t i = 0; i < _modules.size(); ++i)
        _modules[i] = (code->data[i] & 1) != 0;
}
