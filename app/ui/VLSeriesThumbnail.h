#pragma once

// The small picture of a stack in the series browser: one slice decoded as the
// viewer decodes it and windowed with the slice's own window level and width,
// as the 2D view would first show it. Safe on any thread (QImage, not QPixmap).

#include <QImage>

#include <filesystem>

class VLDicomFile;

class VLSeriesThumbnail {
public:
    // At most size pixels wide and high, proportions kept; a null image when
    // the file cannot be decoded. frame picks a frame of a multi-frame file.
    // Compressed frames that can be decoded at a lower resolution are.
    static QImage fromFile(const std::filesystem::path &path, int size, uint32_t frame = 0);

    // The slice at full size: grey through its window (inverted for
    // MONOCHROME1), or its own colours for RGB.
    static QImage windowed(const VLDicomFile &slice);

private:
    static QImage grey(const VLDicomFile &slice);
    static QImage colour(const VLDicomFile &slice);
};
