// Writes the fuzzers' seed files: small JPEG 2000 (codestream, JP2,
// multi-fragment, multi-frame), HTJ2K, JPEG-LS, uncompressed and mosaic DICOM
// files into one folder, NRRD headers into another, CSA headers into a third
// and HTJ2K codestreams into a fourth; given a fifth, a small segmentation
// and structure set into it.

#include "DicomFixture.h"
#include "HTJ2KFixture.h"
#include "J2KFixture.h"
#include "MosaicFixture.h"
#include "OverlayFixture.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmjpls/djencode.h>
#include <dcmtk/dcmjpls/djrparam.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace {

// An 8 by 8 ramp with 12 bits stored. main saves this one image uncompressed and in several
// compressed forms, so those seeds differ in encoding rather than content. With slope 1 and
// intercept -1024, a stored 1024 stands for 0.
DicomFixture smallCt()
{
    DicomFixture fixture = DicomFixture::ramp(8, 8);
    fixture.bitsStored = 12;
    fixture.texts[DCM_RescaleSlope] = "1";
    fixture.texts[DCM_RescaleIntercept] = "-1024";
    // DICOM separates the values of an attribute with a backslash, escaped here for C++, so this
    // is two spacings of 0.5.
    fixture.texts[DCM_PixelSpacing] = "0.5\\0.5";
    fixture.texts[DCM_InstanceNumber] = "3";
    return fixture;
}

void writeJpegLs(const DicomFixture &fixture, const std::filesystem::path &path)
{
    // DCMTK looks up encoders in a global list, so this must come before chooseRepresentation,
    // which otherwise finds no way to produce JPEG-LS.
    DJLSEncoderRegistration::registerCodecs();
    DcmFileFormat file;
    fixture.fill(*file.getDataset());
    const DJLSRepresentationParameter lossless;
    // Compresses the pixels and makes that representation the current one. saveFile must then name
    // the same transfer syntax, as it writes what the dataset already holds.
    file.getDataset()->chooseRepresentation(EXS_JPEGLSLossless, &lossless);
    file.saveFile(path.c_str(), EXS_JPEGLSLossless);
}

void writeMultiFrameJ2K(const std::filesystem::path &path)
{
    j2k::Image image = j2k::ctLikeImage(8, 8, 3);
    const j2k::Bytes frame = j2k::encode(image);
    j2k::Header header = j2k::Header::of(image);
    // The header is derived from a single image, so the frame count is set by hand. It has to
    // agree with the number of codestreams in the list below, where one encoded frame stands
    // twice.
    header.numberOfFrames = "2";
    DcmFileFormat file;
    j2k::fillDataset(*file.getDataset(), header, {frame, frame}, 2, true);
    file.saveFile(path.c_str(), EXS_JPEG2000LosslessOnly);
}

// Headers in the forms the reader meets: typical, with CR LF lines and
// attached samples after the blank line, and with odd spacings.
void writeNrrdSeeds(const std::filesystem::path &folder)
{
    // An output stream does not create missing folders, so this comes first. A folder that already
    // exists is no error, and seeds of the same name are overwritten.
    std::filesystem::create_directories(folder);
    // In the attached seed, sizes 2 2 2 make 8 samples, and the 16 characters after the blank line
    // give each two bytes. In the spacings seed, 1e39 fits a double but is beyond the largest
    // float, about 3.4e38.
    const struct {
        const char *name;
        const char *text;
    } seeds[] = {
        {"typical.nrrd", "NRRD0004\n# comment\ntype: short\ndimension: 3\nspace: left-posterior-superior\n"
                         "sizes: 256 256 100\nspace directions: (0.8,0,0) (0,0.8,0) (0,0,2.5)\n"
                         "endian: little\nencoding: raw\ndata file: vol.raw\n"},
        {"attached.nrrd", "NRRD0004\r\nsizes: 2 2 2\r\nencoding: raw\r\n\r\n0123456789abcdef"},
        {"spacings.nrrd", "sizes: 4 3 2\nspace directions: (-0.5,0,0) (0,-0,0) (0,0,1e39)\n"},
        {"short-lines.nrrd", "sizes: 1 2\nspace directions: (1,0,0) none\xE2\x80\xA8type:\tshort\xC2\x85"},
    };
    // The text is written as a C string, which ends at its first zero byte, so a seed with binary
    // samples would need an explicit length.
    for (const auto &seed : seeds)
        std::ofstream(folder / seed.name, std::ios::binary) << seed.text;
}

void writeCsaSeeds(const std::filesystem::path &folder)
{
    std::filesystem::create_directories(folder);
    // The second normal has length about 1 (0.10799² + 0.99415² ≈ 1). The last seed holds two
    // kinds of emptiness: an element with three empty items, and one with no items.
    const std::vector<std::pair<const char *, std::vector<uint8_t>>> seeds = {
        {"typical.csa", MosaicFixture().csa},
        {"normal-only.csa", csaHeaderBytes({{"SliceNormalVector", {"0.0", "0.10799", "0.99415"}}})},
        {"empty-items.csa", csaHeaderBytes({{"SliceNormalVector", {"", "", ""}}, {"NoItems", {}}})},
    };
    for (const auto &[name, bytes] : seeds)
        std::ofstream(folder / name, std::ios::binary)
            .write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void writeMultiFrameHtj2k(const std::filesystem::path &path)
{
    // As in the JPEG 2000 case, one image is encoded once and its codestream used for both frames.
    const j2k::Image image = j2k::ctLikeImage(8, 8, 4);
    const j2k::Bytes frame = htj2k::encode(image);
    htj2k::writeFile(path, j2k::Header::of(image), {frame, frame}, htj2k::lossless, 2, true);
}

// Codestreams of the decoder fuzzer: its first byte picks the decode, the
// rest is the codestream.
void writeHtj2kSeeds(const std::filesystem::path &folder)
{
    std::filesystem::create_directories(folder);
    j2k::Image grey = j2k::ctLikeImage(16, 12, 5);
    j2k::Image colour;
    colour.width = 9;
    colour.height = 7;
    for (int c = 0; c < 3; ++c)
        colour.planes.push_back(j2k::Image::plane(9, 7, [c](uint32_t x, uint32_t y) { return int32_t(x * 20 + y * 3 + c * 50); }));
    htj2k::Coding lossy;
    lossy.reversible = false;
    lossy.levels = 2;
    htj2k::Coding tiled;
    // Tiles of side 8 cut the 16 by 12 image into 2 by 2 tiles, the lower ones only 4 rows high.
    tiled.tileSide = 8;
    tiled.levels = 2;
    // The first byte follows formatFor in the HTJ2K fuzzer: the low two bits are the reduction and
    // 0x80 asks for planar output. With 0x01 the tiled image decodes to 8 by 6. A reduction above
    // the codestream's levels is lowered to them there.
    const std::pair<const char *, std::pair<uint8_t, j2k::Bytes>> seeds[] = {
        {"grey.bin", {0x00, htj2k::encode(grey)}},
        {"grey-reduced.bin", {0x02, htj2k::encode(grey)}},
        {"grey-lossy.bin", {0x00, htj2k::encode(grey, lossy)}},
        {"grey-tiled.bin", {0x01, htj2k::encode(grey, tiled)}},
        {"colour-planar.bin", {0x80, htj2k::encode(colour)}},
    };
    for (const auto &[name, seed] : seeds) {
        std::ofstream out(folder / name, std::ios::binary);
        out.put(static_cast<char>(seed.first));
        out.write(reinterpret_cast<const char *>(seed.second.data()), static_cast<std::streamsize>(seed.second.size()));
    }
}

// A binary and a fractional segmentation (one frame placed through its
// source image) and a structure set with an open and a skewed contour.
void writeOverlaySeeds(const std::filesystem::path &folder)
{
    std::filesystem::create_directories(folder);
    SegFixture seg;
    seg.segments = {{1, "Liver", std::array<uint16_t, 3>{50000, 40000, 30000}}, {2, "Spleen", std::nullopt}};
    // The second frame has no position, only the UID of a source image, so a reader has to place
    // it through that image.
    seg.frames = {{1, std::array<double, 3>{0, 0, 0}, {}, std::vector<uint8_t>(16, 1)},
                  {2, std::nullopt, "1.2.3.4", std::vector<uint8_t>(16, 1)}};
    seg.save(folder / "seg-binary.dcm");
    seg.fractional = true;
    // The same fixture is changed and saved again, so the binary file must be written first. Here
    // both frames carry a position, one unit apart in z.
    seg.frames[1].position = std::array<double, 3>{0, 0, 1};
    seg.save(folder / "seg-fractional.dcm");
    RtStructFixture rt;
    // The third point of the skewed contour is at z = 1 while the other three are at z = 0, so it
    // lies in no single plane despite its type.
    rt.rois = {{1, "Body", std::array<int, 3>{255, 0, 0},
                {{"CLOSED_PLANAR", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}, std::nullopt},
                 {"OPEN_PLANAR", {{0, 0, 1}, {1, 0, 1}}, 7}}},
               {2, "Skewed", std::nullopt, {{"CLOSED_PLANAR", {{0, 0, 0}, {1, 0, 0}, {1, 1, 1}, {0, 1, 0}}, std::nullopt}}}};
    rt.save(folder / "rtstruct.dcm");
}

} // namespace

int main(int argc, char **argv)
{
    // The program name counts as an argument, so four folders give 5 and the optional fifth gives
    // 6. Any other count ends the run before anything is written.
    if (argc != 5 && argc != 6) {
        std::fputs("usage: fuzz_seeds DICOM_FOLDER NRRD_FOLDER CSA_FOLDER HTJ2K_FOLDER [OVERLAY_FOLDER]\n", stderr);
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    // The DICOM writers below do not create their folder, unlike the NRRD, CSA, HTJ2K codestream
    // and overlay writers, so it has to exist before the first save.
    std::filesystem::create_directories(folder);
    const DicomFixture ct = smallCt();
    ct.save(folder / "uncompressed.dcm");
    j2k::saveAsJ2K(ct, folder / "j2k-codestream.dcm");
    j2k::saveAsJ2K(ct, folder / "j2k-jp2.dcm", j2k::Wrapping::JP2);
    writeMultiFrameJ2K(folder / "j2k-multiframe.dcm");
    writeJpegLs(ct, folder / "jpegls.dcm");
    htj2k::saveAsHTJ2K(ct, folder / "htj2k.dcm");
    writeMultiFrameHtj2k(folder / "htj2k-multiframe.dcm");
    MosaicFixture().save(folder / "mosaic.dcm");
    writeNrrdSeeds(argv[2]);
    writeCsaSeeds(argv[3]);
    writeHtj2kSeeds(argv[4]);
    if (argc == 6)
        writeOverlaySeeds(argv[5]);
    return 0;
}
