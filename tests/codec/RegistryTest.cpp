// Registration of the decoder in DCMTK's codec list: once only, also when
// many threads ask at the same time, and undone by unregisterDecoder.

#include "CodecTestSupport.h"

#include "kestrelcodec/djdecode.h"

#include <dcmtk/dcmdata/dcerror.h>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

using namespace codectest;

class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override { DJPEG2KRegistry::unregisterDecoder(); }
    void TearDown() override { DJPEG2KRegistry::unregisterDecoder(); }

    // A colour image that decodes differently by pixel and by plane. Planar
    // Configuration is absent, so with J2KPlanar_fromDataset it is by pixel.
    void makeColourDataset(DcmDataset &dataset)
    {
        j2k::fillDataset(dataset, j2k::Header::of(colour), {j2k::encode(colour)});
    }

    // Decodes through DCMTK and reports which layout came out; -1 on failure.
    int decodedPlanarConfiguration()
    {
        DcmDataset dataset;
        makeColourDataset(dataset);
        if (dataset.chooseRepresentation(EXS_LittleEndianExplicit, nullptr).bad())
            return -1;
        const Bytes bytes = elementBytes(*pixelDataOf(dataset));
        if (bytes == expectedFrame(colour, 0))
            return 0;
        if (bytes == expectedFrame(colour, 1))
            return 1;
        return -2;
    }

    const j2k::Image colour = testImage(6, 4, 3, 8, false);
};

TEST_F(RegistryTest, UnregisteredThereIsNoDecoder)
{
    DJPEG2KRegistry::unregisterDecoder();  // without registration: nothing happens
    DcmDataset dataset;
    makeColourDataset(dataset);
    EXPECT_EQ(dataset.chooseRepresentation(EXS_LittleEndianExplicit, nullptr), EC_CannotChangeRepresentation);
}

TEST_F(RegistryTest, SecondRegistrationKeepsTheFirstValues)
{
    DJPEG2KRegistry::registerDecoder(J2KUID_keep, J2KPlanar_byPlane, OFFalse);
    DJPEG2KRegistry::registerDecoder(J2KUID_keep, J2KPlanar_byPixel, OFFalse);
    EXPECT_EQ(decodedPlanarConfiguration(), 1);
}

TEST_F(RegistryTest, RegisteringAgainAfterUnregisteringUsesTheNewValues)
{
    DJPEG2KRegistry::registerDecoder(J2KUID_keep, J2KPlanar_byPlane, OFFalse);
    EXPECT_EQ(decodedPlanarConfiguration(), 1);
    DJPEG2KRegistry::unregisterDecoder();
    EXPECT_EQ(decodedPlanarConfiguration(), -1);
    DJPEG2KRegistry::registerDecoder(J2KUID_keep, J2KPlanar_fromDataset, OFFalse);
    EXPECT_EQ(decodedPlanarConfiguration(), 0);
}

TEST_F(RegistryTest, ConcurrentFirstRegistrationsRegisterExactlyOneDecoder)
{
    // The slice reader registers from many workers at once, each right before
    // decoding. Were a second decoder to slip into the codec list, it would
    // outlive the one unregisterDecoder removes.
    std::vector<std::thread> workers;
    std::vector<int> results(16, -3);
    for (size_t i = 0; i < results.size(); ++i)
        workers.emplace_back([this, i, &results] {
            DJPEG2KRegistry::registerDecoder(J2KUID_keep, J2KPlanar_fromDataset, OFFalse);
            results[i] = decodedPlanarConfiguration();
        });
    for (std::thread &worker : workers)
        worker.join();
    for (int result : results)
        EXPECT_EQ(result, 0);
    DJPEG2KRegistry::unregisterDecoder();
    EXPECT_EQ(decodedPlanarConfiguration(), -1);
}

} // namespace
