// 4D NIfTI written one volume at a time, and the FSL gradient files beside it.

#include "TempDir.h"
#include "VLNiftiExport.h"
#include "VLNiftiGeometry.h"
#include "VLNiftiWriter.h"

#include <nifti2_io.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

// A 3 × 2 × 2 volume whose stored samples are first, first + 1, ... under map.
std::shared_ptr<VLData> smallVolume(int16_t first, VLValueMap map = {})
{
    auto volume = std::make_shared<VLData>();
    volume->setWidth(3);
    volume->setHeight(2);
    volume->setDepth(2);
    volume->setCellspaceX(1.5f);
    volume->setCellspaceY(1.5f);
    volume->setCellspaceZ(4.0f);
    volume->setDirection({1, 0, 0, 0, 1, 0, 0, 0, 1});
    volume->setOrigin({10, 20, 30});
    volume->setValueMap(map);
    // 3 × 2 × 2 samples of two bytes each; the loop below fills all twelve.
    auto bytes = VLBytes::allocate(12 * 2);
    auto *samples = reinterpret_cast<int16_t *>(bytes->mutableData());
    for (int16_t i = 0; i < 12; ++i)
        samples[i] = int16_t(first + i);
    volume->setData(bytes);
    return volume;
}

// Volume i holds 100 i, 100 i + 1, ...; volume 2 keeps its values through a
// map of its own, which the file's single map must take over.
VLNiftiWriter::Series threeVolumes(std::vector<size_t> *asked = nullptr)
{
    // Three volumes, 2.5 seconds apart, fetched by index on demand. The lambda keeps a copy of the
    // pointer, so the vector behind it must outlive the series; null means the requests are not
    // recorded.
    return {3, 2.5, [asked](size_t index) -> VLResult<std::shared_ptr<const VLData>> {
                if (asked)
                    asked->push_back(index);
                // Stored 50 to 61 at slope 4 stand for the values 200 to 244, which continue the
                // pattern of the other volumes only if the map is applied.
                if (index == 2)
                    return std::shared_ptr<const VLData>(smallVolume(50, {4.0, 0.0}));
                return std::shared_ptr<const VLData>(smallVolume(int16_t(100 * index)));
            }};
}

} // namespace

TEST(NiftiSeries, WritesEveryVolumeOneAfterAnother)
{
    TempDir dir;
    for (const char *name : {"run.nii", "run.nii.gz"}) {
        SCOPED_TRACE(name);
        // A fresh list for each file name, so the requests of the first write do not add to those
        // of the second.
        std::vector<size_t> asked;
        const VLResult<VLNiftiWriter::Written> written =
            VLNiftiWriter::write(*smallVolume(0), threeVolumes(&asked), dir / name);
        ASSERT_TRUE(written.ok()) << written.failure().reason;
        // Volume 0 is the first argument of write and is not asked for again. The later ones are
        // fetched once each and in order.
        EXPECT_EQ(asked, (std::vector<size_t>{1, 2}));
        // The count covers samples only, before compression: 72 bytes for the .nii and the .nii.gz
        // alike.
        EXPECT_EQ(written.value().bytes, 3u * 12 * 2);
        nifti_image *image = nifti_image_read((dir / name).c_str(), 1);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->ndim, 4);
        EXPECT_EQ(image->nt, 3);
        EXPECT_FLOAT_EQ(float(image->dt), 2.5f);
        EXPECT_EQ(image->time_units, NIFTI_UNITS_SEC);
        ASSERT_EQ(image->nvox, 36u);
        const auto *samples = static_cast<const int16_t *>(image->data);
        EXPECT_EQ(samples[0], 0);
        // Twelve samples make a volume, so this is sample 5 of volume 1: 100 + 5.
        EXPECT_EQ(samples[12 + 5], 105);
        // 50 stored at slope 4 is the value 200, which the identity stores as 200.
        EXPECT_EQ(samples[24], 200);
        // The last sample of volume 2 is stored as 61 in its own map, and 61 × 4 = 244.
        EXPECT_EQ(samples[35], 244);
        nifti_image_free(image);
    }
}

TEST(NiftiSeries, AVolumeThatCannotBeReadLeavesNoFile)
{
    TempDir dir;
    // The failure comes at the last volume, when the writer has already been given two good ones,
    // so output already begun has to be removed.
    VLNiftiWriter::Series series{3, 0, [](size_t index) -> VLResult<std::shared_ptr<const VLData>> {
                                     if (index == 2)
                                         return VLFailure{"volume 2 is gone"};
                                     return std::shared_ptr<const VLData>(smallVolume(0));
                                 }};
    const VLResult<VLNiftiWriter::Written> written = VLNiftiWriter::write(*smallVolume(0), series, dir / "run.nii");
    ASSERT_FALSE(written.ok());
    // The reason given by the callback must reach the caller of write.
    EXPECT_NE(written.failure().reason.find("volume 2 is gone"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(dir / "run.nii"));

    // A volume of another size does not fit the file either.
    VLNiftiWriter::Series other{2, 0, [](size_t) -> VLResult<std::shared_ptr<const VLData>> {
                                    auto volume = smallVolume(0);
                                    // The volume now claims 3 × 2 × 1 samples where the first one
                                    // set 3 × 2 × 2.
                                    volume->setDepth(1);
                                    return std::shared_ptr<const VLData>(volume);
                                }};
    EXPECT_FALSE(VLNiftiWriter::write(*smallVolume(0), other, dir / "run.nii").ok());
    EXPECT_FALSE(std::filesystem::exists(dir / "run.nii"));
}

TEST(NiftiSeries, GradientsInTheVoxelAxesAsFslReadsThem)
{
    struct Case {
        const char *name;
        std::array<double, 9> direction; // row, column, normal (LPS)
        std::array<double, 3> gradient;  // LPS
        std::array<double, 3> expected;
    };
    const double c = std::sqrt(0.5);
    // A gradient is projected onto row, column and normal, and then x changes sign if the affine's
    // determinant is positive. In the oblique case (1, 0, 0) projects to c on the row and -c on
    // the column, and the turned x gives (-c, -c, 0). In the coronal case (0, 0.6, 0.8) gives -0.8
    // on the column (0, 0, -1) and -0.6 on the normal (0, -1, 0).
    const std::vector<Case> cases{
        // Axial: the RAS affine's determinant is positive, so x turns round.
        {"axial", {1, 0, 0, 0, 1, 0, 0, 0, 1}, {0.6, 0, 0.8}, {-0.6, 0, 0.8}},
        {"axial y", {1, 0, 0, 0, 1, 0, 0, 0, 1}, {0, 1, 0}, {0, 1, 0}},
        // Slices stacked towards the feet: a negative determinant keeps x.
        {"axial downwards", {1, 0, 0, 0, 1, 0, 0, 0, -1}, {0.6, 0, 0.8}, {0.6, 0, -0.8}},
        // Coronal rows to the left, columns to the feet, slices to the front.
        {"coronal", {1, 0, 0, 0, 0, -1, 0, -1, 0}, {0, 0.6, 0.8}, {0, -0.8, -0.6}},
        // Turned 45° about the normal: the projections follow the turn.
        {"oblique", {c, c, 0, -c, c, 0, 0, 0, 1}, {1, 0, 0}, {-c, -c, 0}},
    };
    for (const Case &each : cases) {
        SCOPED_TRACE(each.name);
        auto volume = smallVolume(0);
        // The affine is computed from the volume, so its direction has to be the same one that is
        // passed to voxelGradients.
        volume->setDirection(each.direction);
        const auto vectors =
            VLNiftiExport::voxelGradients({each.gradient}, each.direction, VLNiftiGeometry::rasAffine(*volume));
        // The result is indexed by axis first and gradient second, as the rows of a bvec file are.
        for (size_t axis = 0; axis < 3; ++axis) {
            ASSERT_EQ(vectors[axis].size(), 1u);
            EXPECT_NEAR(vectors[axis][0], each.expected[axis], 1e-12) << axis;
        }
    }
}

TEST(NiftiSeries, GradientFilesAreNamedAndWrittenAsDcm2niixWritesThem)
{
    EXPECT_EQ(VLNiftiExport::besideImage("/a/dwi.nii.gz", ".bval"), std::filesystem::path("/a/dwi.bval"));
    EXPECT_EQ(VLNiftiExport::besideImage("/a/dwi.nii", ".bvec"), std::filesystem::path("/a/dwi.bvec"));
    // Only the image extension is replaced, in either case of letters; the dot in the folder's
    // name stays.
    EXPECT_EQ(VLNiftiExport::besideImage("/a/b.c/dwi.NII.GZ", ".bval"), std::filesystem::path("/a/b.c/dwi.bval"));
    EXPECT_EQ(VLNiftiExport::bvalText({0, 1000, 2500.5}), "0 1000 2500.5\n");
    // One line for each axis, one column for each volume, with six significant digits. Negative
    // zero loses its sign, while -1e-17 is tiny but not zero and is kept.
    EXPECT_EQ(VLNiftiExport::bvecText({{{-0.0, 0.7071067811865476}, {1, -1e-17}, {0, 0.123456789}}}),
              "0 0.707107\n1 -1e-17\n0 0.123457\n");

    TempDir dir;
    VLNiftiSidecar sidecar;
    // The b-values and gradients need one entry for each of the two volumes; the unweighted volume
    // has b = 0 and a zero vector.
    const VLResult<VLNiftiWriter::Written> written = VLNiftiExport::write(
        *smallVolume(0), {2, 0, [](size_t) -> VLResult<std::shared_ptr<const VLData>> {
                               return std::shared_ptr<const VLData>(smallVolume(0));
                           }},
        sidecar, VLNiftiExport::Diffusion{{0, 1000}, {{0, 0, 0}, {0, 1, 0}}}, dir / "dwi.nii");
    ASSERT_TRUE(written.ok()) << written.failure().reason;
    // The sidecar has no field set, and its file is written all the same.
    EXPECT_TRUE(std::filesystem::exists(dir / "dwi.json"));
    EXPECT_TRUE(std::filesystem::exists(dir / "dwi.bval"));
    EXPECT_TRUE(std::filesystem::exists(dir / "dwi.bvec"));
}
