// Writes the sample volume "512x512x463-16U.raw": 463 slices of 512 × 512
// little-endian 16-bit samples of the phantom, x fastest, then y, then z.
//
// usage: vlsamplevolume OUT
//
// The file is written under a temporary name and renamed at the end, so an
// interrupted build never leaves a short sample behind.

#include "VLPhantom.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

bool writeVolume(std::FILE *file)
{
    std::vector<uint16_t> slice(VLPhantom::width * VLPhantom::height);
    for (size_t z = 0; z < VLPhantom::depth; ++z) {
        for (size_t y = 0; y < VLPhantom::height; ++y)
            VLPhantom::fillRow(y, z, slice.data() + y * VLPhantom::width);
        if (std::fwrite(slice.data(), sizeof(uint16_t), slice.size(), file) != slice.size())
            return false;
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the sample is stored little-endian");
    if (argc != 2) {
        std::fputs("usage: vlsamplevolume OUT\n", stderr);
        return 2;
    }
    const std::string out = argv[1];
    const std::string partial = out + ".partial";
    std::FILE *file = std::fopen(partial.c_str(), "wb");
    if (!file) {
        std::perror(partial.c_str());
        return 1;
    }
    const bool written = writeVolume(file);
    if (std::fclose(file) != 0 || !written || std::rename(partial.c_str(), out.c_str()) != 0) {
        std::perror(out.c_str());
        std::remove(partial.c_str());
        return 1;
    }
    return 0;
}
