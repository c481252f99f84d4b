/*
 * Converts window coordinates between twips and pixels: 15 twips per pixel at 96 DPI, times the
 * primary screen's logical DPI over 96, or times 1 when there is no screen.
 */
#include "client/ui/Twips.h"

#include <QGuiApplication>
#include <QScreen>
#include <cmath>

namespace qmr::ui {

namespace {
double scale()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    const double dpi = screen ? screen->logicalDotsPerInch() : 96.0;
    return dpi / 96.0;
}
} // namespace

// At 144 DPI, 1440 twips give 1440 / 15 × 1.5 = 144 pixels.
int twipsToPixels(int twips) { return int(std::lround(twips / 15.0 * scale())); }

int pixelsToTwips(int pixels) { return int(std::lround(pixels * 15.0 / scale())); }

QRect twipsRect(int left, int top, int width, int height)
{
    return {twipsToPixels(left), twipsToPixels(top), twipsToPixels(width), twipsToPixels(height)};
}

} // namespace qmr::ui
