#pragma once

class Overlay;
class QWidget;

// What every dialog of the window shares: the card it is drawn on (the surface with rounded
// corners and the accent bar across the top) and the dim layer it floats on.
namespace dialogCard {

inline constexpr int kAccentBarHeight = 8;
inline constexpr int kCornerRadius = 16;

// Paints `dialog`'s card; call it from the dialog's paintEvent.
void paint(QWidget& dialog);

// Shows `dialog` centred over `window` behind the dim barrier; null when there is no window.
Overlay* show(QWidget* window, QWidget* dialog, bool dismissOnOutsideClick = true);

} // namespace dialogCard
