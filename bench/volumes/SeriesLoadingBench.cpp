// Loading a CT series of 463 uncompressed 512 × 512 slices into one joined
// volume, the way the viewer loads a folder:
//   BM_LoadParallel    the open of the folder: its series read by instance
//                      number, 16 blocks + tail taken by the reading threads
//   BM_LoadSequential  the same open held to one processor
//   BM_ColdLoadParallel / BM_ColdLoadSequential  the same two, each in a
//                      fresh process, as the viewer meets a series
//   BM_PeakMemory      one parallel load in a fresh process: peak resident
//                      memory above the baseline, over the volume's bytes
//   BM_InitWithBundleAgain  the sample volume after the first read
//   BM_OpenStudy       the window's and command line's open of a study folder:
//                      that series beside three small ones (1,000 files),
//                      scanned, and only the chosen stack decoded into place
//
// The series is written once into $VLBENCH_DIR (default /dev/shm), so the
// files come from memory, not the disk. Run with standard error sent to
// /dev/null: the reader logs every step.
//
// Other modes: --make-series DIR writes the series and exits (used by
// compare_dcm2niix.sh); --make-fmri DIR writes a 4,320-file run of 120
// volumes (used by compare_fmri_dcm2niix.sh); --make-enhanced FILE writes the same slices as one
// enhanced multi-frame CT object, its geometry, spacing and rescale in
// functional groups (used by compare_multiframe.sh); --peak-memory DIR prints the peak ratio of one load;
// --make-study DIR and --open-study DIR do the same for the study folder
// (used by compare_study_dcm2niix.sh): the open prints its seconds and its
// peak memory above the baseline over the chosen volume's bytes.

#include "DicomFixture.h"
#include "MultiFrameFixture.h"
#include "VLData.h"
#include "VLPhantom.h"
#include "VLSampleVolume.h"
#include "VLVolumeSource.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>
#include <dcmtk/dcmdata/dcdeftag.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include <sched.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

constexpr size_t sliceCount = 463;
constexpr uint64_t volumeBytes = uint64_t{512} * 512 * sliceCount * 2;

// Phantom slices stored as a CT scanner would: unsigned samples with the
// rescale pair 1 / -1024.
void makeSeries(const fs::path &folder)
{
    fs::create_directories(folder);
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
    slice.texts[DCM_SeriesInstanceUID] = "1.2.826.0.1.3680043.8.498.1";
    slice.texts[DCM_StudyInstanceUID] = "1.2.826.0.1.3680043.8.498.2";
    slice.texts[DCM_ImageOrientationPatient] = "1\\0\\0\\0\\1\\0";
    for (size_t z = 0; z < sliceCount; ++z) {
        for (size_t y = 0; y < 512; ++y)
            VLPhantom::fillRow(y, z, slice.words.data() + y * 512);
        for (uint16_t &sample : slice.words)
            sample = static_cast<uint16_t>(std::min<int>(sample, 4095));
        slice.texts[DCM_InstanceNumber] = std::to_string(z + 1);
        slice.texts[DCM_ImagePositionPatient] = "0\\0\\" + std::to_string(z);
        char name[32];
        std::snprintf(name, sizeof name, "IM%04zu.dcm", z + 1);
        slice.save(folder / name);
    }
}

// An fMRI-like run of 120 volumes x 36 slices of 64 x 64, one file per slice
// (4,320 files), volume by volume as a scanner writes them: each volume 2 s
// after the last (Acquisition Time), a smooth blob whose brightness drifts
// with the volume so that no two volumes are the same.
void makeFmri(const fs::path &folder)
{
    constexpr size_t volumes = 120, slices = 36, side = 64;
    fs::create_directories(folder);
    DicomFixture slice = DicomFixture::ramp(side, side);
    slice.texts[DCM_SOPClassUID] = "1.2.840.10008.5.1.4.1.1.4";
    slice.texts[DCM_Modality] = "MR";
    slice.texts[DCM_Manufacturer] = "Phantom";
    slice.texts[DCM_SeriesDescription] = "bold";
    slice.texts[DCM_SeriesNumber] = "7";
    slice.texts[DCM_PatientName] = "PHANTOM^FMRI";
    slice.texts[DCM_PixelSpacing] = "3\\3";
    slice.texts[DCM_SliceThickness] = "3";
    slice.texts[DCM_RepetitionTime] = "2000";
    slice.texts[DCM_EchoTime] = "30";
    slice.texts[DCM_SeriesInstanceUID] = "1.2.826.0.1.3680043.8.498.41";
    slice.texts[DCM_StudyInstanceUID] = "1.2.826.0.1.3680043.8.498.42";
    slice.texts[DCM_ImageOrientationPatient] = "1\\0\\0\\0\\1\\0";
    size_t instance = 0;
    for (size_t volume = 0; volume < volumes; ++volume) {
        const size_t seconds = 2 * volume;
        char time[32];
        std::snprintf(time, sizeof time, "10%02zu%02zu", seconds / 60, seconds % 60);
        slice.texts[DCM_AcquisitionTime] = time;
        slice.texts[DCM_TemporalPositionIdentifier] = std::to_string(volume + 1);
        for (size_t z = 0; z < slices; ++z) {
            for (size_t y = 0; y < side; ++y)
                for (size_t x = 0; x < side; ++x) {
                    const double dx = double(x) - 32, dy = double(y) - 32, dz = (double(z) - 18) * 1.8;
                    const double blob = 800.0 * std::exp(-(dx * dx + dy * dy + dz * dz) / 400.0);
                    slice.words[y * side + x] = uint16_t(100 + blob * (1.0 + 0.25 * std::sin(double(volume) / 5)));
                }
            ++instance;
            slice.texts[DCM_InstanceNumber] = std::to_string(instance);
            slice.texts[DCM_SOPInstanceUID] = "1.2.826.0.1.3680043.8.498.41." + std::to_string(instance);
            slice.texts[DCM_ImagePositionPatient] = "-96\\-96\\" + std::to_string(3.0 * double(z));
            char name[32];
            std::snprintf(name, sizeof name, "IM%05zu.dcm", instance);
            slice.save(folder / name);
        }
    }
}

// The slices of makeSeries as one enhanced CT object: the same samples,
// positions, spacing, window and rescale.
void makeEnhanced(const fs::path &file)
{
    MultiFrameFixture object;
    object.image = DicomFixture::ramp(512, 512);
    object.image.bitsStored = 12;
    object.image.highBit = 11;
    object.image.texts[DCM_WindowCenter] = "40";
    object.image.texts[DCM_WindowWidth] = "400";
    object.image.texts[DCM_PatientName] = "PHANTOM^HEAD";
    object.image.texts[DCM_SeriesInstanceUID] = "1.2.826.0.1.3680043.8.498.3";
    object.image.texts[DCM_StudyInstanceUID] = "1.2.826.0.1.3680043.8.498.2";
    object.image.texts[DCM_InstanceNumber] = "1";
    object.enhanced = true;
    object.frames = sliceCount;
    object.pixelSpacing = "0.625\\0.625";
    object.rescale = std::array<std::string, 2>{"1", "-1024"};
    object.image.words.resize(size_t{512} * 512 * sliceCount);
    for (size_t z = 0; z < sliceCount; ++z) {
        uint16_t *frame = object.image.words.data() + z * 512 * 512;
        for (size_t y = 0; y < 512; ++y)
            VLPhantom::fillRow(y, z, frame + y * 512);
        for (size_t i = 0; i < size_t{512} * 512; ++i)
            frame[i] = static_cast<uint16_t>(std::min<int>(frame[i], 4095));
        object.positions.push_back(std::array<double, 3>{0.0, 0.0, static_cast<double>(z)});
    }
    object.save(file);
}

uint64_t statusKiB(const char *field);

// Three small series of 179 slices of 128 × 128 beside the CT series, as a
// study folder holds a scout, reformats or other phases.
void makeStudy(const fs::path &folder)
{
    makeSeries(folder / "ct");
    DicomFixture slice = DicomFixture::ramp(128, 128);
    slice.texts[DCM_StudyInstanceUID] = "1.2.826.0.1.3680043.8.498.2";
    slice.texts[DCM_ImageOrientationPatient] = "1\\0\\0\\0\\1\\0";
    for (int series = 1; series <= 3; ++series) {
        slice.texts[DCM_SeriesInstanceUID] = "1.2.826.0.1.3680043.8.498.1." + std::to_string(series);
        for (size_t z = 0; z < 179; ++z) {
            slice.texts[DCM_InstanceNumber] = std::to_string(z + 1);
            slice.texts[DCM_ImagePositionPatient] = "0\\0\\" + std::to_string(z * 2.5);
            char name[32];
            std::snprintf(name, sizeof name, "s%d/IM%04zu", series, z + 1);
            fs::create_directories((folder / name).parent_path());
            slice.save(folder / name);
        }
    }
}

const fs::path &studyFolder()
{
    static const fs::path folder = [] {
        const char *root = std::getenv("VLBENCH_DIR");
        const fs::path path = fs::path(root ? root : "/dev/shm") / "vlbench-study";
        if (!fs::exists(path / "s3/IM0179"))
            makeStudy(path);
        return path;
    }();
    return folder;
}

// One open of the study folder: seconds, and peak resident memory above the
// resident memory before it over the chosen volume's bytes.
std::pair<double, double> openStudyOnce(const fs::path &folder)
{
    const uint64_t baseline = statusKiB("VmRSS:");
    std::ofstream("/proc/self/clear_refs") << "5"; // restart the peak (VmHWM) from now
    const auto start = std::chrono::steady_clock::now();
    const VLOpenResult opened = VLVolumeSource::open(VLSourceRequest{folder, std::nullopt, std::nullopt});
    const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
    const uint64_t peak = statusKiB("VmHWM:");
    if (!opened.ok() || opened.value().volume->data()->size() != volumeBytes)
        return {-1.0, -1.0};
    return {seconds.count(), static_cast<double>(peak - baseline) * 1024.0 / static_cast<double>(volumeBytes)};
}

void BM_OpenStudy(benchmark::State &state)
{
    const fs::path &folder = studyFolder();
    for (auto _ : state) {
        const VLOpenResult opened = VLVolumeSource::open(VLSourceRequest{folder, std::nullopt, std::nullopt});
        if (!opened.ok() || opened.value().volume->depth() != sliceCount)
            state.SkipWithError("the study did not open on its CT series");
    }
}

const fs::path &seriesFolder()
{
    static const fs::path folder = [] {
        const char *root = std::getenv("VLBENCH_DIR");
        const fs::path path = fs::path(root ? root : "/dev/shm") / "vlbench-ct-463";
        if (!fs::exists(path / "IM0463.dcm"))
            makeSeries(path);
        return path;
    }();
    return folder;
}

// One open of the folder, as the viewer opens it.
VLData loadParallel(const fs::path &folder)
{
    const VLOpenResult opened = VLVolumeSource::open(VLSourceRequest{folder, std::nullopt, std::nullopt});
    return opened.ok() ? *opened.value().volume : VLData();
}

// The same open held to one processor: the reading threads then take turns,
// as one thread reading the files one after another would.
VLData loadSequential(const fs::path &folder)
{
    cpu_set_t all;
    CPU_ZERO(&all);
    if (sched_getaffinity(0, sizeof all, &all) != 0)
        return loadParallel(folder);
    cpu_set_t one;
    CPU_ZERO(&one);
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, &all)) {
            CPU_SET(cpu, &one);
            break;
        }
    }
    sched_setaffinity(0, sizeof one, &one);
    VLData volume = loadParallel(folder);
    sched_setaffinity(0, sizeof all, &all);
    return volume;
}

void checkVolume(benchmark::State &state, const VLData &volume)
{
    if (!volume.data() || volume.data()->size() != volumeBytes)
        state.SkipWithError("the series did not load whole");
}

void BM_LoadParallel(benchmark::State &state)
{
    const fs::path &folder = seriesFolder();
    for (auto _ : state)
        checkVolume(state, loadParallel(folder));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * volumeBytes));
}

void BM_LoadSequential(benchmark::State &state)
{
    const fs::path &folder = seriesFolder();
    for (auto _ : state)
        checkVolume(state, loadSequential(folder));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * volumeBytes));
}

uint64_t statusKiB(const char *field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field, 0) == 0)
            return std::strtoull(line.c_str() + std::strlen(field), nullptr, 10);
    }
    return 0;
}

// Peak resident memory of one parallel load above the resident memory before
// it, over the volume's bytes.
double peakRatio(const fs::path &folder)
{
    const uint64_t baseline = statusKiB("VmRSS:");
    std::ofstream("/proc/self/clear_refs") << "5"; // restart the peak (VmHWM) from now
    const VLData volume = loadParallel(folder);
    const uint64_t peak = statusKiB("VmHWM:");
    return static_cast<double>(peak - baseline) * 1024.0 / static_cast<double>(volumeBytes);
}

// Measured in a child process, so memory freed by earlier benchmarks does not
// hide what one load needs.
void BM_PeakMemory(benchmark::State &state)
{
    const fs::path &folder = seriesFolder();
    double ratio = 0;
    for (auto _ : state) {
        const std::string command = "/proc/" + std::to_string(getpid()) + "/exe --peak-memory '" + folder.string() +
                                    "' 2>/dev/null";
        std::FILE *child = popen(command.c_str(), "r");
        if (!child || std::fscanf(child, "%lf", &ratio) != 1)
            state.SkipWithError("the child process gave no ratio");
        if (child)
            pclose(child);
    }
    state.counters["peak_over_volume"] = ratio;
}

// Seconds of one load in this process, which has loaded nothing before: the
// way the viewer meets a series, with every buffer fresh from the system.
double timeOneLoad(const std::string &how, const fs::path &folder)
{
    const auto start = std::chrono::steady_clock::now();
    const VLData volume = how == "parallel" ? loadParallel(folder) : loadSequential(folder);
    const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
    return volume.data() && volume.data()->size() == volumeBytes ? seconds.count() : -1.0;
}

// A load in a fresh child process, timed by the child.
void coldLoad(benchmark::State &state, const char *how)
{
    const fs::path &folder = seriesFolder();
    for (auto _ : state) {
        const std::string command = "/proc/" + std::to_string(getpid()) + "/exe --time-load " + how + " '" +
                                    folder.string() + "' 2>/dev/null";
        double seconds = -1;
        std::FILE *child = popen(command.c_str(), "r");
        if (!child || std::fscanf(child, "%lf", &seconds) != 1 || seconds < 0)
            state.SkipWithError("the child process did not load the series");
        if (child)
            pclose(child);
        state.SetIterationTime(seconds);
    }
}

void BM_ColdLoadParallel(benchmark::State &state) { coldLoad(state, "parallel"); }
void BM_ColdLoadSequential(benchmark::State &state) { coldLoad(state, "sequential"); }

void BM_InitWithBundleAgain(benchmark::State &state)
{
    VLSampleVolume::setResourceDirectory(VLVIEW_SAMPLE_DIR);
    VLData::initWithBundle(); // the one read of the process
    const int reads = VLSampleVolume::readCount();
    for (auto _ : state)
        benchmark::DoNotOptimize(VLData::initWithBundle());
    state.counters["file_reads"] = VLSampleVolume::readCount() - reads;
}

BENCHMARK(BM_LoadParallel)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(7)->UseRealTime();
BENCHMARK(BM_LoadSequential)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(7)->UseRealTime();
BENCHMARK(BM_ColdLoadParallel)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(7)->UseManualTime();
BENCHMARK(BM_ColdLoadSequential)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(7)->UseManualTime();
BENCHMARK(BM_PeakMemory)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)->UseRealTime();
BENCHMARK(BM_InitWithBundleAgain)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OpenStudy)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    if (argc == 3 && std::strcmp(argv[1], "--make-series") == 0) {
        makeSeries(argv[2]);
        return 0;
    }
    if (argc == 3 && std::strcmp(argv[1], "--make-fmri") == 0) {
        makeFmri(argv[2]);
        return 0;
    }
    if (argc == 3 && std::strcmp(argv[1], "--make-enhanced") == 0) {
        makeEnhanced(argv[2]);
        return 0;
    }
    if (argc == 4 && std::strcmp(argv[1], "--time-load") == 0) {
        std::printf("%.6f\n", timeOneLoad(argv[2], argv[3]));
        return 0;
    }
    if (argc == 3 && std::strcmp(argv[1], "--make-study") == 0) {
        makeStudy(argv[2]);
        return 0;
    }
    if (argc == 3 && std::strcmp(argv[1], "--open-study") == 0) {
        const auto [seconds, ratio] = openStudyOnce(argv[2]);
        std::printf("%.6f %.4f\n", seconds, ratio);
        return seconds < 0;
    }
    if (argc == 3 && std::strcmp(argv[1], "--peak-memory") == 0) {
        std::printf("%.4f\n", peakRatio(argv[2]));
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
