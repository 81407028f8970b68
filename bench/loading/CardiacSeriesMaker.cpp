// Writes a synthetic cardiac cine for the loading benchmarks: PHASES phases
// (Trigger Time 40 ms apart) of POSITIONS axial 512 × 512 slices, one
// single-frame MR file each, little endian explicit. A phase count of 1 gives
// a lone stack of the same slices, the size the first phase is held against.
//
// usage: bench_make_cardiac FOLDER PHASES POSITIONS

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcuid.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr unsigned short side = 512;

// A disc whose brightness beats with the phase over a ramp, so that every
// slice differs from its neighbours and compresses like an image, not zeros.
void fillSlice(std::vector<Uint16> &words, int phase, int position)
{
    const int radius = 120 + 40 * ((phase % 10) < 5 ? phase % 5 : 5 - phase % 5) / 5;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            const int dx = x - side / 2, dy = y - side / 2;
            const bool inside = dx * dx + dy * dy < radius * radius;
            words[size_t(y) * side + x] = Uint16((x + y + position) % 256 + (inside ? 800 + 10 * phase : 0));
        }
}

bool writeSlice(const std::filesystem::path &file, const std::string &study, const std::string &series, int phase,
                int position, int instance, std::vector<Uint16> &words)
{
    DcmFileFormat format;
    DcmDataset &data = *format.getDataset();
    char uid[100];
    data.putAndInsertString(DCM_SOPClassUID, UID_MRImageStorage);
    data.putAndInsertString(DCM_SOPInstanceUID, dcmGenerateUniqueIdentifier(uid, SITE_INSTANCE_UID_ROOT));
    data.putAndInsertString(DCM_StudyInstanceUID, study.c_str());
    data.putAndInsertString(DCM_SeriesInstanceUID, series.c_str());
    data.putAndInsertString(DCM_Modality, "MR");
    data.putAndInsertString(DCM_PatientName, "Bench^Cardiac");
    data.putAndInsertString(DCM_SeriesNumber, "1");
    data.putAndInsertString(DCM_InstanceNumber, std::to_string(instance).c_str());
    data.putAndInsertString(DCM_ImageType, "ORIGINAL\\PRIMARY\\M\\ND");
    data.putAndInsertString(DCM_TriggerTime, std::to_string(40 * phase).c_str());
    data.putAndInsertString(DCM_ImageOrientationPatient, "1\\0\\0\\0\\1\\0");
    data.putAndInsertString(DCM_ImagePositionPatient, ("-128\\-128\\" + std::to_string(position)).c_str());
    data.putAndInsertString(DCM_PixelSpacing, "0.5\\0.5");
    data.putAndInsertString(DCM_SliceThickness, "1");
    data.putAndInsertString(DCM_WindowCenter, "600");
    data.putAndInsertString(DCM_WindowWidth, "1200");
    data.putAndInsertUint16(DCM_SamplesPerPixel, 1);
    data.putAndInsertString(DCM_PhotometricInterpretation, "MONOCHROME2");
    data.putAndInsertUint16(DCM_Rows, side);
    data.putAndInsertUint16(DCM_Columns, side);
    data.putAndInsertUint16(DCM_BitsAllocated, 16);
    data.putAndInsertUint16(DCM_BitsStored, 16);
    data.putAndInsertUint16(DCM_HighBit, 15);
    data.putAndInsertUint16(DCM_PixelRepresentation, 0);
    fillSlice(words, phase, position);
    data.putAndInsertUint16Array(DCM_PixelData, words.data(), unsigned(words.size()));
    return format.saveFile(file.c_str(), EXS_LittleEndianExplicit).good();
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s FOLDER PHASES POSITIONS\n", argv[0]);
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    const int phases = std::atoi(argv[2]);
    const int positions = std::atoi(argv[3]);
    if (phases < 1 || positions < 1)
        return 2;
    std::filesystem::create_directories(folder);
    char uid[100];
    const std::string study = dcmGenerateUniqueIdentifier(uid, SITE_STUDY_UID_ROOT);
    const std::string series = dcmGenerateUniqueIdentifier(uid, SITE_SERIES_UID_ROOT);
    std::vector<Uint16> words(size_t(side) * side);
    int instance = 0;
    for (int phase = 0; phase < phases; ++phase)
        for (int position = 0; position < positions; ++position) {
            char name[32];
            std::snprintf(name, sizeof name, "IM%05d.dcm", ++instance);
            if (!writeSlice(folder / name, study, series, phase, position, instance, words)) {
                std::fprintf(stderr, "cannot write %s\n", (folder / name).c_str());
                return 1;
            }
        }
    return 0;
}
