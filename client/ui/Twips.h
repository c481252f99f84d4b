// Window places given in twips: 15 twips are one pixel at 96 DPI, scaled by the screen's DPI.
#pragma once

#include <QRect>

namespace qmr::ui {

int twipsToPixels(int twips);
int pixelsToTwips(int pixels);
QRect twipsRect(int left, int top, int width, int height);

} // namespace qmr::ui
