#ifndef NVCALIBDATA_H
#define NVCALIBDATA_H

#include <QString>

// One calibration, copied by value. Pixels per unit = zoom x image width / frameWidth; a frame
// width at or below the reader's small bound counts as no calibration.
struct NvCalibData
{
    double frameWidth = 0.0; // the length, in unit, that the full image width spans
    QString unit = QStringLiteral("pix");
    double secondValue = 0.0; // carried along with the record; 0 in every record the system makes
};

// What the canvas shows of the processed frames.
enum PreviewStyle : int {
    PREVIEW_OFF = 0,    // the unprocessed image only
    PREVIEW_ON = 1,     // the processed image
    PREVIEW_OVERLAY = 2 // the unprocessed image with the processed result in the overlay colour
};

#endif
