#include "VLBytes.h"
#include "VLBytesArena.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

TEST(Bytes, BuffersOfEverySizeAreSeparateAndOutliveTheirNeighbours)
{
    // Small (heap), slice-sized (carved from a shared chunk), whole-volume (own mapping).
    const size_t sizes[] = {0, 100, VLBytesArena::smallestCarved, 512 * 1024, VLBytesArena::largestCarved,
                            VLBytesArena::largestCarved + 1};
    std::vector<std::shared_ptr<VLBytes>> buffers;
    for (int round = 0; round < 12; ++round)  // enough slices to span several chunks
        for (size_t size : sizes) {
            auto buffer = VLBytes::allocate(size);
            ASSERT_TRUE(buffer);
            ASSERT_EQ(buffer->size(), size);
            std::memset(buffer->mutableData(), static_cast<int>(buffers.size() & 0xFF), size);
            buffers.push_back(buffer);
        }
    // Release every other buffer; the rest keep their bytes.
    for (size_t i = 0; i < buffers.size(); i += 2)
        buffers[i].reset();
    for (size_t i = 1; i < buffers.size(); i += 2)
        for (size_t b = 0; b < buffers[i]->size(); b += 4093)
            ASSERT_EQ(buffers[i]->data()[b], static_cast<uint8_t>(i & 0xFF));
    const uint8_t word[] = {1, 2, 3};
    auto copy = VLBytes::copyOf(word, 3);
    EXPECT_EQ(std::vector<uint8_t>(copy->data(), copy->data() + 3), std::vector<uint8_t>(word, word + 3));
}
