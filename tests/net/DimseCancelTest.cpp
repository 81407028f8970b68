// A cancel against an archive that has gone silent takes effect within a
// moment, whatever the client is waiting for: the association's answer, the
// C-ECHO or C-FIND response, the C-GET or C-MOVE responses, or the stores of
// a move. The archive's timeouts are a minute here, so a client that only
// gave up at its timeout fails these tests.

#include "SilentArchive.h"
#include "SilentListener.h"
#include "TempDir.h"
#include "VLDimseClient.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>

namespace {

enum class Peer { Listener, Archive };
enum class Operation { Echo, Find, Get, Move };

struct Case {
    const char *what;
    Peer peer;
    Operation operation;
};

VLPacsNode silentNode(uint16_t port)
{
    VLPacsNode node;
    node.calledAE = SilentArchive::aeTitle;
    node.host = "127.0.0.1";
    node.port = port;
    node.connectTimeout = std::chrono::seconds(60);
    return node;
}

// What the operation ended with: the failure's reason, or the report's
// problem marked by whether it counts as cancelled.
std::string run(VLDimseClient &client, Operation operation, const TempDir &dir, uint16_t storagePort,
                const VLCancelFlag &cancel)
{
    if (operation == Operation::Echo) {
        const VLResult<double> echoed = client.echo(cancel);
        return echoed.ok() ? "answered" : echoed.failure().reason;
    }
    if (operation == Operation::Find) {
        const VLResult<std::vector<VLPacsMatch>> found = client.find(VLPacsQuery{}, cancel);
        return found.ok() ? "answered" : found.failure().reason;
    }
    VLRetrieveRequest request;
    request.studyUID = "1.2.826.0.1.3680043.2.1125.77.1";
    request.dir = dir / "retrieved";
    if (operation == Operation::Move)
        request.moveTo = std::make_pair(std::string("VLMOVE"), storagePort);
    const VLResult<VLRetrieveReport> report = client.retrieve(request, VLRetrieveProgress{}, cancel);
    if (!report.ok())
        return report.failure().reason;
    return report.value().cancelled ? report.value().problem : "not cancelled: " + report.value().problem;
}

} // namespace

TEST(DimseCancel, CancellingAgainstASilentArchiveEndsAtOnceAndSaysCancelled)
{
    const std::vector<Case> cases{
        {"echo, association unanswered", Peer::Listener, Operation::Echo},
        {"find, association unanswered", Peer::Listener, Operation::Find},
        {"get, association unanswered", Peer::Listener, Operation::Get},
        {"move, association unanswered", Peer::Listener, Operation::Move},
        {"C-ECHO unanswered", Peer::Archive, Operation::Echo},
        {"C-FIND unanswered", Peer::Archive, Operation::Find},
        {"C-GET's probe unanswered", Peer::Archive, Operation::Get},
        {"C-MOVE and its stores unanswered", Peer::Archive, Operation::Move},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const uint16_t storagePort = SilentArchive::unusedPort();
        ASSERT_NE(storagePort, 0);
        std::optional<SilentListener> listener;
        std::optional<SilentArchive> archive;
        if (c.peer == Peer::Listener)
            listener.emplace();
        else
            archive.emplace(SilentArchive::Destination{"VLMOVE", storagePort});
        ASSERT_TRUE(listener ? listener->ok() : archive->ok());
        VLDimseClient client(silentNode(listener ? listener->port() : archive->port()));

        VLCancelFlag cancel{false};
        std::thread canceller([&cancel] {
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            cancel = true;
        });
        const auto start = std::chrono::steady_clock::now();
        const std::string outcome = run(client, c.operation, dir, storagePort, cancel);
        const auto took = std::chrono::steady_clock::now() - start;
        canceller.join();

        EXPECT_EQ(outcome, "cancelled");
        // Loosely: well within a minute's timeout, however loaded the machine.
        EXPECT_LT(took, std::chrono::seconds(10));
    }
}
