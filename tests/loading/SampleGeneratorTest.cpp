#include "VLData.h"
#include "VLPhantom.h"
#include "VLSampleVolume.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

uint16_t sampleAt(const VLData &volume, size_t x, size_t y, size_t z)
{
    uint16_t value = 0;
    std::memcpy(&value, volume.data()->data() + ((z * volume.height() + y) * volume.width() + x) * 2, 2);
    return value;
}

} // namespace

// The build writes the sample beside vlview; it must be the phantom's formula, row by row.
TEST(SampleGenerator, TheGeneratedSampleIsThePhantom)
{
    VLSampleVolume::setResourceDirectory(std::filesystem::path(VLVIEW_SAMPLE_DIR));
    const std::shared_ptr<VLData> volume = VLData::initWithBundle();
    VLSampleVolume::setResourceDirectory({});
    ASSERT_EQ(volume->data()->size(), 242745344u);
    for (const size_t z : {0, 100, 231, 380, 462}) {
        for (const size_t y : {0, 60, 256, 300, 511}) {
            uint16_t row[VLPhantom::width];
            VLPhantom::fillRow(y, z, row);
            ASSERT_EQ(std::memcmp(row, volume->data()->data() + (z * 512 + y) * 1024, sizeof row), 0)
                << "row " << y << " of slice " << z;
        }
    }
    // CT number + 1024: air in the corner, brain tissue in the middle, the skull on the midline.
    EXPECT_EQ(sampleAt(*volume, 0, 0, 231), 24);
    EXPECT_NEAR(sampleAt(*volume, 256, 300, 231), 1064, 60);
    EXPECT_GT(sampleAt(*volume, 256, 22, 231), 1800);
    // The first slice, shown at start, cuts through the neck.
    EXPECT_NEAR(sampleAt(*volume, 256, 240, 0), 1064, 60);
}
