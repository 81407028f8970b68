// The header scan of one file after another, on one thread, through the
// quick reader and through the full DCMTK parse: small single-frame MR files
// like an fMRI run's, and larger CT-like headers with sequences and Siemens
// private blocks before the image attributes.

#include "DicomFixture.h"
#include "TempDir.h"
#include "VLHeaderScanner.h"

#include <benchmark/benchmark.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcsequen.h>
#include <dcmtk/dcmdata/dcvrlo.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Writes two sets of DICOM files to temporary folders, small plain ones and larger ones with extra
// attributes, and times scanning each set with the quick and the full reader. Both sets are made
// on first use and then shared, so the two readers see identical files. The file list is put
// together before the timed loop, which leaves only the scans and their records inside it.
constexpr int fileCount = 500;

DicomFixture slice(uint16_t side)
{
    DicomFixture fixture = DicomFixture::ramp(side, side);
    fixture.texts[DCM_SOPClassUID] = "1.2.840.10008.5.1.4.1.1.4";
    fixture.texts[DCM_Modality] = "MR";
    fixture.texts[DCM_SeriesDescription] = "bold";
    fixture.texts[DCM_SeriesNumber] = "7";
    fixture.texts[DCM_PatientName] = "PHANTOM^SCAN";
    fixture.texts[DCM_PixelSpacing] = "3\\3";
    fixture.texts[DCM_SliceThickness] = "3";
    fixture.texts[DCM_RepetitionTime] = "2000";
    fixture.texts[DCM_EchoTime] = "30";
    fixture.texts[DCM_SeriesInstanceUID] = "1.2.826.0.1.3680043.8.498.51";
    fixture.texts[DCM_StudyInstanceUID] = "1.2.826.0.1.3680043.8.498.52";
    fixture.texts[DCM_ImageOrientationPatient] = "1\\0\\0\\0\\1\\0";
    fixture.texts[DCM_AcquisitionTime] = "100002";
    return fixture;
}

// What a scanner writes besides the image: references, codes and a vendor block.
void addClutter(DcmDataset &dataset)
{
    // The dataset owns what is inserted into it, and the sequence owns its items, so nothing here
    // is deleted by hand.
    auto *references = new DcmSequenceOfItems(DCM_ReferencedImageSequence);
    for (int i = 0; i < 3; ++i) {
        auto *item = new DcmItem();
        item->putAndInsertString(DCM_ReferencedSOPClassUID, "1.2.840.10008.5.1.4.1.1.4");
        item->putAndInsertString(DCM_ReferencedSOPInstanceUID, "1.2.826.0.1.3680043.8.498.51.1");
        references->insert(item);
    }
    dataset.insert(references);
    // Tags (0018,1000) to (0018,1027). DCMTK keeps elements in tag order, so they come before the
    // image attributes of group 0028 and a reader has to get past them.
    for (int i = 0; i < 40; ++i)
        dataset.putAndInsertString(DcmTagKey(0x0018, Uint16(0x1000 + i)), "a scanner's free text");
    // In DICOM a private creator at element 0010 reserves elements 1000 to 10FF of its odd group
    // for the named vendor.
    auto *creator = new DcmLongString(DcmTag(0x0019, 0x0010, EVR_LO));
    creator->putString("SIEMENS MR HEADER");
    dataset.insert(creator);
}

// One fixture serves all files; only the instance number, instance UID and position change between
// them. The cluttered set also has larger images, 256 x 256 instead of 64 x 64.
std::unique_ptr<TempDir> makeFiles(bool cluttered)
{
    auto dir = std::make_unique<TempDir>();
    DicomFixture fixture = slice(cluttered ? 256 : 64);
    for (int i = 0; i < fileCount; ++i) {
        fixture.texts[DCM_InstanceNumber] = std::to_string(i + 1);
        fixture.texts[DCM_SOPInstanceUID] = "1.2.826.0.1.3680043.8.498.51." + std::to_string(i + 1);
        // Positions start over every 36 files, as in a run of volumes: i = 35 lies at 105, i = 36
        // at 0 again, i = 37 at 3.
        fixture.texts[DCM_ImagePositionPatient] = "-96\\-96\\" + std::to_string(3.0 * (i % 36));
        DcmFileFormat file;
        fixture.fill(*file.getDataset());
        if (cluttered)
            addClutter(*file.getDataset());
        file.saveFile((dir->path() / ("IM" + std::to_string(i))).c_str(), EXS_LittleEndianExplicit);
    }
    return dir;
}

// The first call makes both sets, whichever is asked for, and they stay until the program ends.
// scanAll makes that call before its timed loop, so writing the files is not measured.
const TempDir &files(bool cluttered)
{
    static const std::unique_ptr<TempDir> small = makeFiles(false);
    static const std::unique_ptr<TempDir> large = makeFiles(true);
    return cluttered ? *large : *small;
}

void scanAll(benchmark::State &state, bool cluttered, VLHeaderScanner::Reader reader)
{
    std::vector<VLFoundFile> found;
    for (int i = 0; i < fileCount; ++i)
        found.push_back({files(cluttered).path() / ("IM" + std::to_string(i)), "", ""});
    for (auto _ : state) {
        for (const VLFoundFile &file : found) {
            // A new record for each file, so no field carries over from the one before.
            VLHeaderRecord record;
            if (!VLHeaderScanner::scanFile(file, record, nullptr, reader))
                state.SkipWithError("a file has no record");
            benchmark::DoNotOptimize(record.rows);
        }
    }
    // Makes the reported rate files per second rather than passes per second.
    state.SetItemsProcessed(state.iterations() * fileCount);
}

void BM_ScanSmallQuick(benchmark::State &state) { scanAll(state, false, VLHeaderScanner::Reader::Quick); }
void BM_ScanSmallFull(benchmark::State &state) { scanAll(state, false, VLHeaderScanner::Reader::Full); }
void BM_ScanClutteredQuick(benchmark::State &state) { scanAll(state, true, VLHeaderScanner::Reader::Quick); }
void BM_ScanClutteredFull(benchmark::State &state) { scanAll(state, true, VLHeaderScanner::Reader::Full); }
// Wall-clock time, so waiting for file reads counts as well as processor time.
BENCHMARK(BM_ScanSmallQuick)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ScanSmallFull)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ScanClutteredQuick)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ScanClutteredFull)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
