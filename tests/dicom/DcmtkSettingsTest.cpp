#include "VLDcmtkSettings.h"

#include <dcmtk/oflog/oflog.h>
#include <gtest/gtest.h>

// A header scan stops at the pixels on purpose; the data set logger's warning
// about that is quietened, and no other toolkit logger is touched.
TEST(DcmtkSettings, OnlyTheDataSetLoggerIsQuietened)
{
    const bool networkWarnedBefore = OFLog::getLogger("dcmtk.dcmnet").isEnabledFor(OFLogger::WARN_LOG_LEVEL);
    VLDcmtkSettings::apply();
    EXPECT_FALSE(OFLog::getLogger("dcmtk.dcmdata").isEnabledFor(OFLogger::WARN_LOG_LEVEL));
    EXPECT_TRUE(OFLog::getLogger("dcmtk.dcmdata").isEnabledFor(OFLogger::ERROR_LOG_LEVEL));
    EXPECT_EQ(OFLog::getLogger("dcmtk.dcmnet").isEnabledFor(OFLogger::WARN_LOG_LEVEL), networkWarnedBefore);
    EXPECT_TRUE(OFLog::getLogger("dcmtk.dcmimgle").isEnabledFor(OFLogger::WARN_LOG_LEVEL));
}
