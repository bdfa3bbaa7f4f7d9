#pragma once

#include <QColor>
#include <QPixmap>

#include <optional>

// The mean colour of a cover's mid-tones: the cover is shrunk to side x side
// pixels and pixels whose grey level lies outside [darkest, brightest] are
// left out, so black borders and white backgrounds do not wash it out.
// Nothing when the cover is empty or has no mid-tones at all.
std::optional<QColor> meanMidtoneColour(const QPixmap &cover, int side, int darkest, int brightest);
