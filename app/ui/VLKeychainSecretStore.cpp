/*
 * Runs QtKeychain's asynchronous jobs as blocking calls that return a value or a failure with its
 * reason. Each method builds its job on the stack; run() sets the shared options, waits for the
 * job and translates its error code into text, which is empty on success.
 */
#include "VLKeychainSecretStore.h"

#include <QEventLoop>
#include <qt6keychain/keychain.h>

namespace {

// Runs the job to its end; the failure text when it failed.
std::string run(QKeychain::Job &job, const std::string &key)
{
    // The jobs live on their callers' stack and are read after they finish, so they must not
    // delete themselves.
    job.setAutoDelete(false);
    job.setInsecureFallback(false);
    job.setKey(QString::fromStdString(key));
    QEventLoop loop;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
    job.start();
    // The loop also handles the thread's other events, so the calling code can be re-entered
    // before this returns.
    loop.exec();
    if (job.error() == QKeychain::NoError)
        return {};
    if (job.error() == QKeychain::NoBackendAvailable || job.error() == QKeychain::NotImplemented)
        return "no secret store is available (" + job.errorString().toStdString() + ")";
    if (job.error() == QKeychain::EntryNotFound)
        return "no secret is stored for this node";
    return "the platform's secret store could not be used (" + job.errorString().toStdString() + ")";
}

} // namespace

VLResult<bool> VLKeychainSecretStore::write(const std::string &key, const std::string &secret)
{
    QKeychain::WritePasswordJob job(QString::fromLatin1(service));
    // fromStdString() reads the bytes as UTF-8, so a secret has to be valid UTF-8 to come back
    // unchanged.
    job.setTextData(QString::fromStdString(secret));
    const std::string problem = run(job, key);
    if (!problem.empty())
        return VLFailure{problem};
    return true;
}

VLResult<std::string> VLKeychainSecretStore::read(const std::string &key)
{
    QKeychain::ReadPasswordJob job(QString::fromLatin1(service));
    const std::string problem = run(job, key);
    if (!problem.empty())
        return VLFailure{problem};
    return job.textData().toStdString();
}

VLResult<bool> VLKeychainSecretStore::remove(const std::string &key)
{
    QKeychain::DeletePasswordJob job(QString::fromLatin1(service));
    const std::string problem = run(job, key);
    if (!problem.empty())
        return VLFailure{problem};
    return true;
}
