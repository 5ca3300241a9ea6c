#pragma once

#include <QString>
#include <vector>

// A QR code of a text (byte mode, error correction level M) as a square of modules, drawn by
// libqrencode. Empty when the text cannot be encoded.
class QrCode {
public:
    QrCode() = default;
    explicit QrCode(const QString& text);

    // Modules per side, without the quiet zone; 0 when empty.
    int size() const { return _size; }
    bool isEmpty() const { return _size == 0; }
    // Whether the module at column `x`, row `y` is dark.
    bool dark(int x, int y) const { return _modules[static_cast<std::size_t>(y * _size + x)]; }

private:
    int _size = 0;
    std::vector<bool> _modules;
};
