// Writes one CT series three times for compare_htj2k_load.sh: 463 slices of
// 512 x 512 (the phantom of the loading benchmarks, stored as CT number +
// 1024 in 12 bits), uncompressed in DIR/plain, as lossless JPEG 2000 in
// DIR/j2k and as lossless HTJ2K in DIR/htj2k. The HTJ2K codestreams are made
// by OpenJPH's own tool, `ojph_compress -reversible true`, from each slice
// as a 16-bit PGM, as an archive's pipeline would make them.
//
// Usage: bench_make_htj2k_series DIR [SLICES]

#include "DicomFixture.h"
#include "HTJ2KFixture.h"
#include "J2KFixture.h"
#include "VLPhantom.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

namespace {

namespace fs = std::filesystem;

// Fills one reusable slice fixture with phantom rows for each position and saves it in three
// encodings, so the three folders hold the same samples under the same file names. The fixed
// attributes are set once; the loop in main changes only the samples, instance number and
// position. The HTJ2K copy takes a longer path: the samples go to a PGM, an external tool turns
// that into a codestream, and the codestream is wrapped in a dataset. An exception on the way ends
// the run with exit code 1.
DicomFixture sliceTemplate()
{
    DicomFixture slice = DicomFixture::ramp(512, 512);
    slice.bitsStored = 12;
    slice.highBit = 11;
    slice.texts[DCM_PixelSpacing] = "0.625\\0.625";
    slice.texts[DCM_SpacingBetweenSlices] = "1";
    slice.texts[DCM_SliceThickness] = "1";
    slice.texts[DCM_WindowCenter] = "40";
    slice.texts[DCM_WindowWidth] = "400";
    slice.texts[DCM_RescaleSlope] = "1";
    slice.texts[DCM_RescaleIntercept] = "-1024";
    slice.texts[DCM_PatientName] = "PHANTOM^HEAD";
    slice.texts[DCM_SeriesInstanceUID] = "1.2.826.0.1.3680043.8.498.61";
    slice.texts[DCM_StudyInstanceUID] = "1.2.826.0.1.3680043.8.498.62";
    slice.texts[DCM_ImageOrientationPatient] = "1\\0\\0\\0\\1\\0";
    return slice;
}

// The stream closes on return, so the file is complete before the compressor opens it. A maximum
// above 255 makes PGM samples two bytes wide: 4095 is written as 0F FF.
void writePgm(const DicomFixture &slice, const fs::path &path)
{
    std::ofstream out(path, std::ios::binary);
    out << "P5\n" << slice.columns << ' ' << slice.rows << "\n4095\n";
    for (uint16_t sample : slice.words) {
        out.put(static_cast<char>(sample >> 8)); // big endian, as PGM stores 16-bit samples
        out.put(static_cast<char>(sample & 0xFF));
    }
}

// Each call overwrites the same two scratch files, so calls must not overlap on one folder.
j2k::Bytes ojphCompress(const DicomFixture &slice, const fs::path &scratch)
{
    const fs::path pgm = scratch / "slice.pgm", j2c = scratch / "slice.j2c";
    writePgm(slice, pgm);
    const std::string command =
        "ojph_compress -i '" + pgm.string() + "' -o '" + j2c.string() + "' -reversible true >/dev/null";
    if (std::system(command.c_str()) != 0)
        throw std::runtime_error("ojph_compress failed (is openjph-tools installed?)");
    std::ifstream in(j2c, std::ios::binary);
    return j2k::Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void saveHtj2k(const DicomFixture &slice, const j2k::Bytes &codestream, const fs::path &path)
{
    // A copy, so that leaving out the pixel data does not touch the caller's slice; the
    // encapsulated items put in below take its place.
    DicomFixture header = slice;
    header.omit.insert(DCM_PixelData);
    DcmFileFormat file;
    header.fill(*file.getDataset());
    j2k::putPixelItems(*file.getDataset(), j2k::encapsulate({codestream}));
    // Saved under the JPEG 2000 lossless syntax first; the rename works on the saved path, so it
    // has to follow the save.
    if (file.saveFile(path.c_str(), EXS_JPEG2000LosslessOnly).bad())
        throw std::runtime_error("cannot write " + path.string());
    htj2k::renameSyntax(path, htj2k::lossless);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fputs("usage: bench_make_htj2k_series DIR [SLICES]\n", stderr);
        return 2;
    }
    const fs::path root = argv[1];
    const size_t slices = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 463;
    for (const char *folder : {"plain", "j2k", "htj2k", "scratch"})
        fs::create_directories(root / folder);
    DicomFixture slice = sliceTemplate();
    try {
        for (size_t z = 0; z < slices; ++z) {
            for (size_t y = 0; y < 512; ++y)
                VLPhantom::fillRow(y, z, slice.words.data() + y * 512);
            // Keeps samples within the 12 stored bits and the PGM's maximum: 5000 becomes 4095,
            // which the rescale intercept maps to CT number 3071.
            for (uint16_t &sample : slice.words)
                sample = static_cast<uint16_t>(std::min<int>(sample, 4095));
            // Instances count from 1 and positions from 0: z = 4 gives instance 5 in IM0005.dcm at
            // 4 mm.
            slice.texts[DCM_InstanceNumber] = std::to_string(z + 1);
            slice.texts[DCM_ImagePositionPatient] = "0\\0\\" + std::to_string(z);
            char name[32];
            std::snprintf(name, sizeof name, "IM%04zu.dcm", z + 1);
            slice.save(root / "plain" / name);
            j2k::saveAsJ2K(slice, root / "j2k" / name);
            saveHtj2k(slice, ojphCompress(slice, root / "scratch"), root / "htj2k" / name);
        }
    } catch (const std::exception &error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    // Reached only when the loop has finished; a failure returns earlier and leaves the scratch
    // folder in place.
    fs::remove_all(root / "scratch");
    return 0;
}
