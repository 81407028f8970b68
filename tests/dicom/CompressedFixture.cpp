/*
 * Fills a data set from a fixture, compresses it with a DCMTK encoder and saves it in that
 * transfer syntax. The encoders must be registered before the conversion, so saving does this
 * itself.
 */
#include "CompressedFixture.h"

#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcrleerg.h>
#include <dcmtk/dcmjpeg/djencode.h>
#include <dcmtk/dcmjpls/djencode.h>
#include <gtest/gtest.h>

#include <mutex>

void registerEncoders()
{
    static std::once_flag once;
    std::call_once(once, [] {
        DJLSEncoderRegistration::registerCodecs();
        DJEncoderRegistration::registerCodecs();
        DcmRLEEncoderRegistration::registerCodecs();
    });
}

void saveCompressed(const DicomFixture &fixture, E_TransferSyntax xfer, const DcmRepresentationParameter *parameter,
                    const std::filesystem::path &path)
{
    registerEncoders();
    DcmFileFormat file;
    fixture.fill(*file.getDataset());
    // A failed assertion leaves just this function, so the caller continues, possibly without a
    // file at the path.
    ASSERT_TRUE(file.getDataset()->chooseRepresentation(xfer, parameter).good());
    ASSERT_TRUE(file.getDataset()->canWriteXfer(xfer));
    ASSERT_TRUE(file.saveFile(path.c_str(), xfer).good());
}
