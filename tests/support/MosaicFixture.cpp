/*
 * Writes an MR DICOM file whose one image holds many slices as tiles in a square grid, along with
 * the private elements that describe them. save() draws the tiles, settles the text attributes,
 * lets DicomFixture fill the dataset and then adds the private blocks before writing.
 * csaHeaderBytes() builds a binary header of named elements separately, while save() writes the
 * bytes in csa as they are.
 */
#include "MosaicFixture.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcvrlo.h>
#include <dcmtk/dcmdata/dcvrobow.h>
#include <dcmtk/dcmdata/dcvrus.h>

#include <cstdio>
#include <stdexcept>

namespace {

void putInt32(std::vector<uint8_t> &bytes, int32_t value)
{
    // Unsigned, so that shifting a negative value is well defined; the low byte goes first, and 77
    // becomes 4D 00 00 00.
    const auto word = static_cast<uint32_t>(value);
    for (int shift = 0; shift < 32; shift += 8)
        bytes.push_back(static_cast<uint8_t>(word >> shift));
}

void putText(std::vector<uint8_t> &bytes, const std::string &text, size_t size)
{
    // Writes exactly size bytes: shorter text is filled with zeros, longer text is cut, and text
    // that fills the field has no closing NUL.
    for (size_t i = 0; i < size; ++i)
        bytes.push_back(i < text.size() ? static_cast<uint8_t>(text[i]) : 0);
}

void insert(DcmDataset &dataset, DcmElement *element)
{
    // Replaces an element with the same tag; once inserted, the element belongs to the dataset and
    // callers must not delete it.
    if (dataset.insert(element, true).bad())
        throw std::runtime_error("cannot insert a private element");
}

void putCreator(DcmDataset &dataset, Uint16 group, Uint16 block, const char *creator)
{
    // A creator at element 0x10 reserves elements 0x1000 to 0x10FF of its group, so the block
    // number becomes the high byte of the elements it owns.
    auto *element = new DcmLongString(DcmTag(group, block, EVR_LO));
    element->putString(creator);
    insert(dataset, element);
}

void putImages(DcmDataset &dataset, Uint16 block, Uint16 images)
{
    auto *element = new DcmUnsignedShort(DcmTag(0x0019, Uint16(block << 8 | 0x0A), EVR_US));
    element->putUint16(images);
    insert(dataset, element);
}

} // namespace

std::vector<uint8_t> csaHeaderBytes(const std::vector<std::pair<std::string, std::vector<std::string>>> &elements)
{
    std::vector<uint8_t> bytes;
    putText(bytes, "SV10", 4);
    putText(bytes, "\4\3\2\1", 4);
    putInt32(bytes, static_cast<int32_t>(elements.size()));
    putInt32(bytes, 77);
    for (const auto &[name, items] : elements) {
        putText(bytes, name, 64);
        putInt32(bytes, static_cast<int32_t>(items.size())); // VM
        putText(bytes, "FD", 4);
        putInt32(bytes, 4); // syngodt
        putInt32(bytes, static_cast<int32_t>(items.size()));
        putInt32(bytes, 77);
        for (const std::string &item : items) {
            // A value's length counts its closing NUL, as the scanner writes them.
            const int32_t length = item.empty() ? 0 : static_cast<int32_t>(item.size() + 1);
            putInt32(bytes, length);
            putInt32(bytes, length);
            putInt32(bytes, 77);
            putInt32(bytes, length);
            // The value is padded to a multiple of four but its stated length is not: "12.5" has
            // length 5 and takes (5 + 3) / 4 * 4 = 8 bytes. An empty item takes none.
            putText(bytes, item, static_cast<size_t>(length + 3) / 4 * 4);
        }
    }
    return bytes;
}

uint16_t MosaicFixture::value(size_t tile, size_t row, size_t column, size_t tileColumns)
{
    // Starting at 100 keeps drawn tiles apart from the zero background, and tiles of up to 100
    // pixels share no values. Tile 2, row 1, column 3 of a tile 4 wide gives 300 + 4 + 3 = 307.
    return static_cast<uint16_t>(100 * (tile + 1) + row * tileColumns + column);
}

void MosaicFixture::save(const std::filesystem::path &path) const
{
    DicomFixture image;
    image.rows = static_cast<uint16_t>(tileRows * side);
    image.columns = static_cast<uint16_t>(tileColumns * side);
    image.words.assign(size_t(image.rows) * image.columns, 0);
    // Tiles beyond the grid are not drawn, which keeps the writes inside the image; grid places
    // without a tile stay 0.
    for (size_t tile = 0; tile < tiles && tile < size_t(side) * side; ++tile)
        for (size_t row = 0; row < tileRows; ++row)
            for (size_t column = 0; column < tileColumns; ++column) {
                // Tiles run along a grid row first: with side 3, tile 5 lies in grid row 5 / 3 = 1
                // and grid column 5 % 3 = 2.
                const size_t y = tile / side * tileRows + row;
                const size_t x = tile % side * tileColumns + column;
                image.words[y * image.columns + x] = value(tile, row, column, tileColumns);
            }
    char text[160];
    // Seventeen significant digits let a double be read back exactly.
    std::snprintf(text, sizeof text, "%.17g\\%.17g\\%.17g", position[0], position[1], position[2]);
    image.texts = {{DCM_Modality, "MR"},
                   {DCM_ImageType, "ORIGINAL\\PRIMARY\\M\\ND\\MOSAIC"},
                   {DCM_StudyInstanceUID, "1.2.826.0.1.3680043.2.1125.23.1"},
                   {DCM_SeriesInstanceUID, "1.2.826.0.1.3680043.2.1125.23.1.1"},
                   {DCM_InstanceNumber, instance},
                   {DCM_ImagePositionPatient, text},
                   {DCM_ImageOrientationPatient, "1\\0\\0\\0\\1\\0"},
                   {DCM_PixelSpacing, "2\\3"},
                   {DCM_SliceThickness, "2"},
                   {DCM_SpacingBetweenSlices, "2.5"}};
    // The order matters: a test's texts replace the defaults, then omit removes from both, because
    // fill() writes each text it is given without looking at omit.
    for (const auto &[tag, value] : texts)
        image.texts[tag] = value;
    for (const DcmTagKey &tag : omit)
        image.texts.erase(tag);
    image.omit = omit;
    DcmFileFormat file;
    DcmDataset &dataset = *file.getDataset();
    image.fill(dataset);
    // A foreign block with a count of 99 at the same offset, so that a reader which ignores the
    // creator gets a wrong number. Setting mrBlock to 0x10 would replace this creator, and its
    // count too unless leaveOutImages is set.
    putCreator(dataset, 0x0019, 0x10, "SOMEONE ELSE");
    putImages(dataset, 0x10, 99);
    if (mrBlock != 0) {
        putCreator(dataset, 0x0019, mrBlock, "SIEMENS MR HEADER");
        // The stated count may be absent or differ from the tiles drawn.
        if (!leaveOutImages)
            putImages(dataset, mrBlock, statedImages.value_or(tiles));
    }
    if (!csa.empty()) {
        putCreator(dataset, 0x0029, 0x10, "SIEMENS CSA HEADER");
        auto *element = new DcmOtherByteOtherWord(DcmTag(0x0029, 0x1010, EVR_OB));
        element->putUint8Array(csa.data(), static_cast<unsigned long>(csa.size()));
        insert(dataset, element);
    }
    const OFCondition status = file.saveFile(path.c_str(), xfer);
    if (status.bad())
        throw std::runtime_error(std::string("cannot write mosaic fixture: ") + status.text());
}
