/*
 * Makes a small picture of one frame of a DICOM file. fromFile opens the file, decodes a preview,
 * has windowed render it as decoded and scales the result to fit. windowed first checks that the
 * slice holds enough bytes, then hands it to the grey or the colour path. A failure at one of
 * these steps comes back as a null image.
 */
#include "VLSeriesThumbnail.h"

#include "VLDicomFile.h"
#include "VLOpenedDicom.h"
#include "VLWindowValues.h"

#include <algorithm>
#include <cstring>

QImage VLSeriesThumbnail::fromFile(const std::filesystem::path &path, int size, uint32_t frame)
{
    // JPEG 2000 and HTJ2K slices are decoded only as finely as the thumbnail needs.
    const std::unique_ptr<VLOpenedDicom> file = VLOpenedDicom::open(path.string(), nullptr);
    if (!file || size <= 0)
        return {};
    const std::shared_ptr<VLDicomFile> slice =
        VLDicomFile::initPreview(*file, frame, static_cast<uint32_t>(size), nullptr);
    if (!slice)
        return {};
    const QImage full = windowed(*slice);
    if (full.isNull())
        return {};
    return full.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

QImage VLSeriesThumbnail::windowed(const VLDicomFile &slice)
{
    const uint64_t pixels = slice.width() * slice.height();
    const uint64_t bytesPerPixel = VLWindowValues::photometricCode(slice.photinterpret()) == 0 ? 4 : 2;
    // A 512 × 512 slice needs 524288 bytes in grey and twice that in colour. grey and colour read
    // the samples without a check of their own, so this test has to come first.
    if (pixels == 0 || !slice.data() || slice.data()->size() < pixels * bytesPerPixel)
        return {};
    return bytesPerPixel == 4 ? colour(slice) : grey(slice);
}

// The samples are 16-bit signed words, as the 2D view's texture reads them.
QImage VLSeriesThumbnail::grey(const VLDicomFile &slice)
{
    const VLWindowValues window = VLWindowValues::forSeries(slice);
    const double width = window.ww > 0 ? static_cast<double>(window.ww) : 1.0;
    // Level 40 and width 400 put low at -160, so a sample of 40 gives 0.5. A width of 0 or less
    // counts as 1 and starts at the level itself, which avoids dividing by zero.
    const double low = static_cast<double>(window.wl) - (window.ww > 0 ? width / 2 : 0.0);
    const bool invert = window.photointerpret == 1;
    QImage image(static_cast<int>(slice.width()), static_cast<int>(slice.height()), QImage::Format_Grayscale8);
    const auto *samples = reinterpret_cast<const int16_t *>(slice.data()->data());
    if (image.isNull())
        return {};
    for (int y = 0; y < image.height(); ++y) {
        uchar *line = image.scanLine(y);
        const int16_t *row = samples + static_cast<size_t>(y) * slice.width();
        for (int x = 0; x < image.width(); ++x) {
            const double g = std::clamp((row[x] - low) / width, 0.0, 1.0);
            // The cast truncates, so 0.5 is added to round: 0.5 × 255 + 0.5 gives 128.
            line[x] = static_cast<uchar>((invert ? 1.0 - g : g) * 255.0 + 0.5);
        }
    }
    return image;
}

// Blue, green, red, alpha bytes: a 32-bit ARGB word on a little-endian machine.
QImage VLSeriesThumbnail::colour(const VLDicomFile &slice)
{
    const int width = static_cast<int>(slice.width()), height = static_cast<int>(slice.height());
    QImage image(width, height, QImage::Format_RGB32);
    if (image.isNull())
        return {};
    for (int y = 0; y < height; ++y)
        std::memcpy(image.scanLine(y), slice.data()->data() + static_cast<size_t>(y) * static_cast<size_t>(width) * 4,
                    static_cast<size_t>(width) * 4);
    return image;
}
