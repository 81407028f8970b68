/*
 * Runs a table of command-line addresses through VLPacsNode::parse() and compares the resulting
 * fields, or expects a refusal with a reason. DIMSE nodes are checked for titles, host and port
 * and for a stable text form, web nodes for their base URL alone. A separate test covers the
 * caller's own title, which comes as the second argument and not from the text.
 */
#include "VLPacsNode.h"

#include <gtest/gtest.h>

namespace {

// The fields after ok matter only for rows that must parse: title, host and port for Dimse,
// baseUrl for Web. Refused rows fill them with placeholders.
struct NodeCase {
    const char *text;
    bool ok;
    VLPacsNode::Kind kind;
    const char *calledAE;
    const char *host;
    uint16_t port;
    const char *baseUrl;
};

class PacsNodeParse : public testing::TestWithParam<NodeCase> {};

TEST_P(PacsNodeParse, ReadsTheCommandLineForm)
{
    const NodeCase &c = GetParam();
    const VLResult<VLPacsNode> node = VLPacsNode::parse(c.text, "VLMOVE");
    // ASSERT and not EXPECT, since value() and failure() below each fit only one outcome.
    ASSERT_EQ(node.ok(), c.ok) << c.text;
    if (!c.ok) {
        EXPECT_FALSE(node.failure().reason.empty());
        return;
    }
    EXPECT_EQ(node.value().kind, c.kind);
    if (c.kind == VLPacsNode::Kind::Dimse) {
        EXPECT_EQ(node.value().calledAE, c.calledAE);
        EXPECT_EQ(node.value().host, c.host);
        EXPECT_EQ(node.value().port, c.port);
        EXPECT_EQ(node.value().callingAE, "VLMOVE");
        // What text() writes must parse again and give the same text. The second parse gets no
        // calling title, so only the texts are compared.
        EXPECT_EQ(VLPacsNode::parse(node.value().text()).value().text(), node.value().text());
    } else {
        // A trailing slash is dropped, as the first web row shows, so paths can be appended in one
        // way.
        EXPECT_EQ(node.value().baseUrl, c.baseUrl);
    }
}

using K = VLPacsNode::Kind;
// The refused DIMSE rows break one rule each: title missing or empty, port missing, port 0, port
// 70000 above the 16-bit maximum of 65535, a letter after the port, a title of 22 characters where
// DICOM allows 16, and a backslash, which DICOM uses to separate values. A space inside a title is
// allowed.
INSTANTIATE_TEST_SUITE_P(
    Table, PacsNodeParse,
    testing::Values(NodeCase{"dicom://ORTHANC@127.0.0.1:4242", true, K::Dimse, "ORTHANC", "127.0.0.1", 4242, ""},
                    NodeCase{"dicom://PACS 1@pacs.example.org:104", true, K::Dimse, "PACS 1", "pacs.example.org", 104, ""},
                    NodeCase{"dicom://A@[::1]:11112", true, K::Dimse, "A", "::1", 11112, ""},
                    NodeCase{"http://127.0.0.1:8042/dicom-web/", true, K::Web, "", "", 0, "http://127.0.0.1:8042/dicom-web"},
                    NodeCase{"https://archive.example.org/wado", true, K::Web, "", "", 0, "https://archive.example.org/wado"},
                    NodeCase{"dicom://127.0.0.1:4242", false, K::Dimse, "", "", 0, ""},
                    NodeCase{"dicom://ORTHANC@127.0.0.1", false, K::Dimse, "", "", 0, ""},
                    NodeCase{"dicom://ORTHANC@127.0.0.1:0", false, K::Dimse, "", "", 0, ""},
                    NodeCase{"dicom://ORTHANC@127.0.0.1:70000", false, K::Dimse, "", "", 0, ""},
                    NodeCase{"dicom://ORTHANC@127.0.0.1:42x", false, K::Dimse, "", "", 0, ""},
                    NodeCase{"dicom://THIS_TITLE_IS_TOO_LONG@h:1", false, K::Dimse, "", "", 0, ""},
                    NodeCase{"dicom://BAD\\AE@h:1", false, K::Dimse, "", "", 0, ""},
                    NodeCase{"dicom://@h:1", false, K::Dimse, "", "", 0, ""},
                    NodeCase{"http://", false, K::Web, "", "", 0, ""},
                    NodeCase{"ftp://archive/", false, K::Web, "", "", 0, ""},
                    NodeCase{"/data/study", false, K::Web, "", "", 0, ""}));

TEST(PacsNode, RefusesAnInvalidCallingAE)
{
    EXPECT_FALSE(VLPacsNode::parse("dicom://ORTHANC@127.0.0.1:4242", "").ok());
    // Seventeen characters, one more than an application entity title may have.
    EXPECT_FALSE(VLPacsNode::parse("dicom://ORTHANC@127.0.0.1:4242", "SEVENTEEN_LETTERS").ok());
}

} // namespace
