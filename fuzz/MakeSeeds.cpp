// Writes the fuzzer's seed files into a folder: small JPEG 2000 (codestream,
// JP2, multi-fragment, multi-frame), JPEG-LS and uncompressed DICOM files.

#include "DicomFixture.h"
#include "J2KFixture.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmjpls/djencode.h>
#include <dcmtk/dcmjpls/djrparam.h>

#include <cstdio>
#include <filesystem>

namespace {

DicomFixture smallCt()
{
    DicomFixture fixture = DicomFixture::ramp(8, 8);
    fixture.bitsStored = 12;
    fixture.texts[DCM_RescaleSlope] = "1";
    fixture.texts[DCM_RescaleIntercept] = "-1024";
    fixture.texts[DCM_PixelSpacing] = "0.5\\0.5";
    fixture.texts[DCM_InstanceNumber] = "3";
    return fixture;
}

void writeJpegLs(const DicomFixture &fixture, const std::filesystem::path &path)
{
    DJLSEncoderRegistration::registerCodecs();
    DcmFileFormat file;
    fixture.fill(*file.getDataset());
    const DJLSRepresentationParameter lossless;
    file.getDataset()->chooseRepresentation(EXS_JPEGLSLossless, &lossless);
    file.saveFile(path.c_str(), EXS_JPEGLSLossless);
}

void writeMultiFrameJ2K(const std::filesystem::path &path)
{
    j2k::Image image = j2k::ctLikeImage(8, 8, 3);
    const j2k::Bytes frame = j2k::encode(image);
    j2k::Header header = j2k::Header::of(image);
    header.numberOfFrames = "2";
    DcmFileFormat file;
    j2k::fillDataset(*file.getDataset(), header, {frame, frame}, 2, true);
    file.saveFile(path.c_str(), EXS_JPEG2000LosslessOnly);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fputs("usage: fuzz_seeds FOLDER\n", stderr);
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    std::filesystem::create_directories(folder);
    const DicomFixture ct = smallCt();
    ct.save(folder / "uncompressed.dcm");
    j2k::saveAsJ2K(ct, folder / "j2k-codestream.dcm");
    j2k::saveAsJ2K(ct, folder / "j2k-jp2.dcm", j2k::Wrapping::JP2);
    writeMultiFrameJ2K(folder / "j2k-multiframe.dcm");
    writeJpegLs(ct, folder / "jpegls.dcm");
    return 0;
}
