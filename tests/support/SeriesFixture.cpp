/*
 * Writes single-slice CT files with uniform samples through DicomFixture, and reads raw buffers
 * back as words so that tests can compare the two.
 */
#include "SeriesFixture.h"

#include "DicomFixture.h"

#include <dcmtk/dcmdata/dcdeftag.h>

#include <cstdio>
#include <cstring>

void SliceFile::save(const std::filesystem::path &folder) const
{
    DicomFixture fixture;
    fixture.rows = rows;
    fixture.columns = columns;
    fixture.photometric = photometric;
    fixture.texts = texts;
    // Set after copying texts, so a modality given there is replaced; the instance number below
    // likewise wins when present.
    fixture.texts[DCM_Modality] = "CT";
    const size_t pixels = size_t{rows} * columns;
    if (photometric == "RGB") {
        fixture.samplesPerPixel = 3;
        fixture.bitsAllocated = fixture.bitsStored = 8;
        fixture.highBit = 7;
        // Colour samples are bytes, so only the low eight bits of value survive: 300 is written as
        // 44.
        fixture.bytes.assign(pixels * 3, static_cast<uint8_t>(value));
    } else {
        fixture.words.assign(pixels, value);
    }
    if (instance)
        fixture.texts[DCM_InstanceNumber] = *instance;
    const std::filesystem::path file = folder / name;
    std::filesystem::create_directories(file.parent_path());
    fixture.save(file);
}

std::vector<std::filesystem::path> writeSeries(const std::filesystem::path &folder, size_t count, uint16_t rows,
                                               uint16_t columns)
{
    std::vector<std::filesystem::path> files;
    for (size_t i = 1; i <= count; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "slice%03zu.dcm", i);
        SliceFile{name, std::to_string(i), rows, columns, static_cast<uint16_t>(i)}.save(folder);
        files.push_back(folder / name);
    }
    return files;
}

std::vector<uint16_t> wordsOf(const void *bytes, size_t size)
{
    // An odd trailing byte is dropped: 5 bytes give 2 words. Copying avoids any alignment demand
    // on the buffer.
    std::vector<uint16_t> words(size / 2);
    std::memcpy(words.data(), bytes, words.size() * 2);
    return words;
}
