/*
 * A test fills in a PacsScript, passes it to scriptedFactory and gives the factory to a window.
 * The clients made by that factory share the one script, so they give the same answers and their
 * requests gather in one place. Clients lock the script's mutex for each access but let go of it
 * while they wait for Cancel, so others can reach the script meanwhile. MemorySecretStore is
 * independent of the script and takes no lock.
 */
#pragma once

// Test doubles for the archive windows: a client that answers from a script
// (our own interface, driven in-process) and a secret store kept in memory.
// The script records what the windows asked, for the tests to check.

#include "VLPacsClientFactory.h"
#include "VLSecretStore.h"

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// Left as it is, the script succeeds throughout: an echo of 1.0, no matches and a default report.
// A test that touches it while a client may be running has to hold the mutex.
struct PacsScript {
    std::mutex mutex;
    VLResult<double> echo = 1.0;
    VLResult<std::vector<VLPacsMatch>> studies = std::vector<VLPacsMatch>{};
    VLResult<std::vector<VLPacsMatch>> series = std::vector<VLPacsMatch>{};
    VLResult<VLRetrieveReport> report = VLRetrieveReport{};
    // The retrieve reports one instance of this many and then waits for Cancel.
    size_t waitForCancelOf = 0;
    // Study searches wait for Cancel.
    bool findWaitsForCancel = false;

    // Gets one entry for each client constructed, not for each call.
    std::vector<VLPacsNode> nodes;
    std::vector<VLPacsQuery> queries;
    std::vector<VLRetrieveRequest> requests;
};

class ScriptedPacsClient : public VLPacsClient {
public:
    // The parameter has been moved from by the time the body runs, so the body must use script_; a
    // null script is not allowed.
    ScriptedPacsClient(std::shared_ptr<PacsScript> script, const VLPacsNode &node) : script_(std::move(script))
    {
        std::lock_guard lock(script_->mutex);
        script_->nodes.push_back(node);
    }

    VLResult<double> echo(const VLCancelFlag &) override
    {
        std::lock_guard lock(script_->mutex);
        return script_->echo;
    }

    VLResult<std::vector<VLPacsMatch>> find(const VLPacsQuery &query, const VLCancelFlag &cancel) override
    {
        bool wait = false;
        {
            std::lock_guard lock(script_->mutex);
            // Decided once, before the wait: clearing the flag later does not release a waiting
            // search, only cancel does. Series searches go straight through.
            wait = script_->findWaitsForCancel && query.level == VLPacsQuery::Level::Study;
        }
        while (wait && !cancel.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        // A cancelled search returns before the query is recorded, so queries holds only those
        // that were answered.
        if (wait)
            return VLFailure{"cancelled"};
        std::lock_guard lock(script_->mutex);
        script_->queries.push_back(query);
        return query.level == VLPacsQuery::Level::Study ? script_->studies : script_->series;
    }

    VLResult<VLRetrieveReport> retrieve(const VLRetrieveRequest &request, const VLRetrieveProgress &progress,
                                        const VLCancelFlag &cancel) override
    {
        size_t waitOf = 0;
        {
            std::lock_guard lock(script_->mutex);
            // Recorded before the wait, so a test can see the request while the retrieve is still
            // hanging.
            script_->requests.push_back(request);
            waitOf = script_->waitForCancelOf;
        }
        if (waitOf == 0) {
            std::lock_guard lock(script_->mutex);
            return script_->report;
        }
        // Called without the lock, since a callback that locked the script would otherwise
        // deadlock. With waitForCancelOf = 5 it reports 1 of 5, and after Cancel the report has
        // files 1 and expected 5.
        progress(1, waitOf);
        while (!cancel.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        VLRetrieveReport report;
        report.files = 1;
        report.expected = waitOf;
        report.cancelled = true;
        report.problem = "cancelled";
        return report;
    }

private:
    std::shared_ptr<PacsScript> script_;
};

inline VLPacsClientFactory scriptedFactory(std::shared_ptr<PacsScript> script)
{
    return [script](const VLPacsNode &node) { return std::make_unique<ScriptedPacsClient>(script, node); };
}

class MemorySecretStore : public VLSecretStore {
public:
    std::map<std::string, std::string> secrets;

    VLResult<bool> write(const std::string &key, const std::string &secret) override
    {
        secrets[key] = secret;
        return true;
    }
    VLResult<std::string> read(const std::string &key) override
    {
        // An unknown key is a failure here, whereas remove() succeeds on one.
        const auto found = secrets.find(key);
        if (found == secrets.end())
            return VLFailure{"no secret is stored for this node"};
        return found->second;
    }
    VLResult<bool> remove(const std::string &key) override
    {
        secrets.erase(key);
        return true;
    }
};
