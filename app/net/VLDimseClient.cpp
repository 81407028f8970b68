/*
 * Talks DIMSE to an archive through DCMTK: echo on a raw association, find and retrieve on
 * VLDimseScu objects that share the same configure and connect steps. Each operation wraps its
 * connection in a watched transport, which a cancel watch can cut, and afterwards checks for the
 * cut before reading DCMTK's error, since a cut looks like a network failure. A retrieve by C-GET
 * first asks on a separate association which classes the study holds, because storage contexts
 * have to be proposed up front. A retrieve by C-MOVE starts a storage receiver instead. In both
 * cases a VLInstanceWriter takes the instances and supplies the totals for the report.
 */
#include "VLDimseClient.h"

#include "VLCancelWatch.h"
#include "VLDimseScu.h"
#include "VLDimseSyntaxes.h"
#include "VLDimseTls.h"
#include "VLInstanceWriter.h"
#include "VLStoreScp.h"
#include "VLUid.h"
#include "VLWatchedTransport.h"

#include <dcmtk/dcmdata/dcdatset.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dctag.h>
#include <dcmtk/dcmdata/dcuid.h>
#include <dcmtk/dcmnet/assoc.h>
#include <dcmtk/dcmnet/dimse.h>
#include <dcmtk/dcmnet/diutil.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <span>
#include <set>
#include <system_error>

namespace {

using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// An association's parameters and the association itself, released or
// destroyed on every way out.
class RawAssociation {
public:
    ~RawAssociation()
    {
        // Once an association exists it owns the parameters, and destroying it frees them, hence
        // the either-or. The network goes last because the association runs on it.
        if (association) {
            ASC_releaseAssociation(association);
            ASC_destroyAssociation(&association);
        } else if (parameters) {
            ASC_destroyAssociationParameters(&parameters);
        }
        if (network)
            ASC_dropNetwork(&network);
    }
    T_ASC_Network *network = nullptr;
    T_ASC_Parameters *parameters = nullptr;
    T_ASC_Association *association = nullptr;
};

// The reason line of a rejection, as DCMTK words it ("Called AE Title Not Recognized").
std::string rejectionReason(T_ASC_Parameters *parameters)
{
    T_ASC_RejectParameters rejection;
    ASC_getRejectParameters(parameters, &rejection);
    OFString text;
    ASC_printRejectParameters(text, &rejection);
    const std::string all = text.c_str();
    // The text after the 8 characters of "Reason: " is returned, or the whole text when that label
    // is absent.
    const size_t reason = all.find("Reason: ");
    return reason == std::string::npos ? all : all.substr(reason + 8);
}

// find requests these and fills a match in this order, with the query's further keys after them.
const std::array<DcmTagKey, 8> studyReturnKeys = {
    DCM_StudyInstanceUID, DCM_PatientName,       DCM_PatientID,         DCM_StudyDate,
    DCM_StudyDescription, DCM_AccessionNumber,   DCM_ModalitiesInStudy, DCM_NumberOfStudyRelatedInstances,
};
const std::array<DcmTagKey, 9> seriesReturnKeys = {
    DCM_StudyInstanceUID, DCM_SeriesInstanceUID, DCM_PatientName,  DCM_PatientID,
    DCM_StudyDate,        DCM_Modality,          DCM_SeriesNumber, DCM_SeriesDescription,
    DCM_NumberOfSeriesRelatedInstances,
};

std::string keyword(const DcmTagKey &key)
{
    return DcmTag(key).getTagName();
}

// The common image classes, offered one transfer syntax per context when the
// archive does not say what the study holds.
const std::vector<std::string> &commonClasses()
{
    static const std::vector<std::string> classes = {
        UID_CTImageStorage, UID_MRImageStorage, UID_EnhancedCTImageStorage, UID_EnhancedMRImageStorage,
        UID_SecondaryCaptureImageStorage,
    };
    return classes;
}

// Presentation context IDs are the odd numbers from 1 to 255, which makes 128 per association.
constexpr size_t maxContexts = 128;

// Once its connection is cut, DCMTK takes the association for gone and could
// not send an abort on it any more; it is only let go.
void abandon(VLDimseScu &scu, const VLWatchedTransport &transport)
{
    if (transport.isCut())
        scu.closeAssociation(DCMSCU_PEER_ABORTED_ASSOCIATION);
    else
        scu.abortAssociation();
}

std::string hexStatus(uint16_t status)
{
    // "0xA702" and its terminating zero need 7 bytes; a 16-bit status cannot be longer.
    char text[8];
    std::snprintf(text, sizeof text, "0x%04X", status);
    return text;
}

} // namespace

VLDimseClient::VLDimseClient(VLPacsNode node) : node_(std::move(node)) {}

std::string VLDimseClient::address() const
{
    return node_.host + ":" + std::to_string(node_.port);
}

// A null layer is a success and means a plain connection. The TLS layer is made on first use and
// kept in tls_ for later calls; callers borrow the pointer while this client owns it.
VLResult<DcmTransportLayer *> VLDimseClient::tlsLayer()
{
    if (!node_.tls)
        return static_cast<DcmTransportLayer *>(nullptr);
    if (!tls_) {
        VLResult<std::shared_ptr<DcmTransportLayer>> made = VLDimseTls::make(node_);
        if (!made.ok())
            return made.failure();
        tls_ = made.value();
    }
    return tls_.get();
}

// Sorts DCMTK's errors by searching their wording. A refused connection is reported as such even
// with TLS, because no handshake took place; every other error on a TLS node, a timeout included,
// is reported as a TLS failure with DCMTK's text.
std::string VLDimseClient::connectionFailure(const OFCondition &condition) const
{
    const std::string text = condition.text();
    const auto has = [&](const char *what) { return text.find(what) != std::string::npos; };
    if (node_.tls && !has("refused"))
        return "TLS connection to " + address() + " failed: " + text;
    if (has("refused"))
        return "cannot connect to " + address() + ": connection refused";
    if (has("timed out") || has("Timeout") || has("timeout"))
        return "cannot connect to " + address() + ": no answer within " +
               std::to_string(node_.connectTimeout.count() / 1000) + " s";
    if (has("resolve") || has("Unknown host") || has("unknown host"))
        return "cannot connect to " + address() + ": unknown host";
    return "cannot connect to " + address() + ": " + text;
}

VLResult<double> VLDimseClient::echo(const VLCancelFlag &cancel)
{
    if (cancel)
        return VLFailure{"cancelled"};
    const VLResult<DcmTransportLayer *> tls = tlsLayer();
    if (!tls.ok())
        return tls.failure();
    // Milliseconds are rounded up to whole seconds with a floor of one: 2500 gives 3, and 0 gives
    // 1.
    const int seconds = std::max<int>(1, static_cast<int>((node_.connectTimeout.count() + 999) / 1000));
    // This is a global of DCMTK, so the value stays in force for connections made after this call
    // too.
    dcmConnectionTimeout.set(seconds);
    const Clock::time_point start = Clock::now();
    // Declared before raw so that it is destroyed after it: the network refers to this transport
    // until it is dropped. The watch further down is declared last, so its thread has ended before
    // either of them goes.
    VLWatchedTransport transport(tls.value());
    RawAssociation raw;
    OFCondition status = ASC_initializeNetwork(NET_REQUESTOR, 0, seconds, &raw.network);
    if (status.good())
        status = ASC_createAssociationParameters(&raw.parameters, ASC_DEFAULTMAXPDU);
    // The zero leaves ownership of the transport with this function. It is installed for plain
    // connections as well, since cancelling depends on it; the secure type below is set just for
    // TLS.
    if (status.good())
        status = ASC_setTransportLayer(raw.network, &transport, 0);
    if (status.good() && tls.value())
        status = ASC_setTransportLayerType(raw.parameters, OFTrue);
    if (status.bad())
        return VLFailure{std::string("cannot start networking: ") + status.text()};
    ASC_setAPTitles(raw.parameters, node_.callingAE.c_str(), node_.calledAE.c_str(), nullptr);
    ASC_setPresentationAddresses(raw.parameters, OFStandard::getHostName().c_str(), address().c_str());
    const char *syntaxes[] = {UID_LittleEndianExplicitTransferSyntax, UID_LittleEndianImplicitTransferSyntax};
    ASC_addPresentationContext(raw.parameters, 1, UID_VerificationSOPClass, syntaxes, 2);
    const VLCancelWatch watch(cancel, {&transport});
    status = ASC_requestAssociation(raw.network, raw.parameters, &raw.association);
    // Tested ahead of the rejection and the general failure, which would describe the cut as the
    // archive's doing.
    if (status.bad() && transport.isCut()) {
        if (raw.association) {
            ASC_destroyAssociation(&raw.association);
            // Destroying the association freed the parameters as well. The pointer is cleared so
            // that RawAssociation does not free them a second time; the other early exits below do
            // the same.
            raw.parameters = nullptr;
        }
        return VLFailure{"cancelled"};
    }
    if (status == DUL_ASSOCIATIONREJECTED) {
        // The reason has to be copied out before the association, and the parameters with it, is
        // destroyed.
        const std::string reason = rejectionReason(raw.parameters);
        ASC_destroyAssociation(&raw.association);
        raw.parameters = nullptr;
        return VLFailure{"association rejected by " + node_.calledAE + " at " + address() + ": " + reason};
    }
    if (status.bad()) {
        if (raw.association) {
            ASC_destroyAssociation(&raw.association);
            raw.parameters = nullptr;
        }
        return VLFailure{connectionFailure(status)};
    }
    // An association can be accepted while its one context is refused. Returning here is enough,
    // as RawAssociation releases it.
    if (ASC_countAcceptedPresentationContexts(raw.parameters) == 0)
        return VLFailure{node_.calledAE + " at " + address() + " does not accept C-ECHO"};
    DIC_US messageID = raw.association->nextMsgID++;
    DIC_US echoStatus = 0;
    DcmDataset *detail = nullptr;
    // Blocking mode sets no DIMSE time limit, so during a silent wait it is the watch's cut that
    // makes a cancel take effect.
    status = DIMSE_echoUser(raw.association, messageID, DIMSE_BLOCKING, 0, &echoStatus, &detail);
    // Freed before the status is looked at, so none of the returns below has to do it; deleting
    // null does nothing.
    delete detail;
    if (status.bad() && transport.isCut()) {
        // Handled here because the destructor would attempt an orderly release on a connection
        // that is already cut.
        ASC_abortAssociation(raw.association);
        ASC_destroyAssociation(&raw.association);
        raw.parameters = nullptr;
        return VLFailure{"cancelled"};
    }
    if (status.bad())
        return VLFailure{std::string("C-ECHO failed: ") + status.text()};
    if (echoStatus != STATUS_Success)
        return VLFailure{"C-ECHO answered with status " + std::to_string(echoStatus)};
    // Covers setting up the connection and the association as well as the C-ECHO itself.
    return millisecondsSince(start);
}

// Applies the node's settings to an SCU and must run before connect. retrieve uses it for both of
// its associations, so they share timeouts and titles.
void VLDimseClient::configure(VLDimseScu &scu) const
{
    // Rounded up as in echo: 2500 ms becomes 3 s and never less than 1 s.
    const int seconds = std::max<int>(1, static_cast<int>((node_.connectTimeout.count() + 999) / 1000));
    scu.setAETitle(node_.callingAE.c_str());
    scu.setPeerAETitle(node_.calledAE.c_str());
    scu.setPeerHostName(node_.host.c_str());
    scu.setPeerPort(node_.port);
    scu.setConnectionTimeout(seconds);
    scu.setACSETimeout(seconds);
    // An archive that stops answering ends the operation after a minute
    // rather than holding it for ever.
    scu.setDIMSEBlockingMode(DIMSE_NONBLOCKING);
    scu.setDIMSETimeout(60);
    scu.setVerbosePCMode(OFFalse);
}

// Opens the association with the presentation contexts added so far, so callers add theirs first.
// Success is told by ok(); the value is true whenever there is one.
VLResult<bool> VLDimseClient::connect(VLDimseScu &scu, VLWatchedTransport &transport)
{
    // Catches a cancel that came before the connection was opened, or between the two associations
    // of a retrieve.
    if (transport.isCut())
        return VLFailure{"cancelled"};
    OFCondition status = scu.initNetwork();
    if (status.good())
        status = scu.useTransport(&transport);
    if (status.bad())
        return VLFailure{std::string("cannot start networking: ") + status.text()};
    status = scu.negotiateAssociation();
    if (status.good())
        return true;
    if (transport.isCut())
        return VLFailure{"cancelled"};
    if (status == DUL_ASSOCIATIONREJECTED) {
        // DcmSCU keeps the reason to its log; one echo association tells it.
        VLCancelFlag never{false};
        // The probe gets a flag of its own that stays unset, so the caller's cancel does not end
        // it. If it fails, its message is passed on, whatever the cause; if the archive accepts
        // it, the general text below is used.
        const VLResult<double> probe = echo(never);
        if (!probe.ok())
            return VLFailure{probe.failure().reason};
        return VLFailure{"association rejected by " + node_.calledAE + " at " + address()};
    }
    return VLFailure{connectionFailure(status)};
}

VLResult<std::vector<VLPacsMatch>> VLDimseClient::find(const VLPacsQuery &query, const VLCancelFlag &cancel)
{
    const bool series = query.level == VLPacsQuery::Level::Series;
    if (series && !VLUid::isValid(query.studyUID))
        return VLFailure{"a series search needs the study's UID, not \"" + query.studyUID + "\""};
    DcmDataset keys;
    keys.putAndInsertString(DCM_QueryRetrieveLevel, series ? "SERIES" : "STUDY");
    std::vector<DcmTagKey> order;
    for (const DcmTagKey &key : series ? std::span<const DcmTagKey>(seriesReturnKeys)
                                       : std::span<const DcmTagKey>(studyReturnKeys)) {
        // An empty element matches anything and asks the archive to return the attribute.
        keys.insertEmptyElement(key);
        order.push_back(key);
    }
    // Must follow the loop, which has just inserted this attribute empty and would otherwise wipe
    // the UID.
    if (series)
        keys.putAndInsertString(DCM_StudyInstanceUID, query.studyUID.c_str());
    for (const auto &[name, value] : query.keys) {
        DcmTag tag;
        if (DcmTag::findTagFromName(name.c_str(), tag).bad())
            return VLFailure{"\"" + name + "\" is not a DICOM keyword"};
        // Replaces the empty element when the key is one of the standard ones, turning a returned
        // attribute into a condition. An empty value keeps it a plain request.
        if (keys.putAndInsertString(tag, value.c_str()).bad())
            return VLFailure{"\"" + value + "\" is not a value for " + name};
        // Keys outside the standard set are appended once, so each match gets one field per
        // attribute.
        if (std::find(order.begin(), order.end(), DcmTagKey(tag)) == order.end())
            order.push_back(tag);
    }

    const VLResult<DcmTransportLayer *> tls = tlsLayer();
    if (!tls.ok())
        return tls.failure();
    // The order of these three matters at the end: the watch's thread is joined first, then the
    // SCU goes, then the transport it uses.
    VLWatchedTransport transport(tls.value());
    VLDimseScu scu(cancel);
    const VLCancelWatch watch(cancel, {&transport});
    configure(scu);
    OFList<OFString> syntaxes;
    syntaxes.push_back(UID_LittleEndianExplicitTransferSyntax);
    syntaxes.push_back(UID_LittleEndianImplicitTransferSyntax);
    scu.addPresentationContext(UID_FINDStudyRootQueryRetrieveInformationModel, syntaxes);
    const VLResult<bool> connected = connect(scu, transport);
    if (!connected.ok())
        return connected.failure();
    // The empty transfer syntax accepts whichever of the two the archive chose; 0 means the
    // context was refused.
    const T_ASC_PresentationContextID context =
        scu.findPresentationContextID(UID_FINDStudyRootQueryRetrieveInformationModel, "");
    if (context == 0)
        return VLFailure{node_.calledAE + " does not accept Study Root C-FIND"};
    OFList<QRResponse *> responses;
    scu.setRequestContext(context);
    const OFCondition status = scu.sendFINDRequest(context, &keys, &responses);
    std::vector<VLPacsMatch> matches;
    uint16_t finalStatus = 0;
    for (QRResponse *response : responses) {
        // Ends up holding the status of the last response. Pending responses carry the matches;
        // the closing one carries the outcome.
        finalStatus = response->m_status;
        if (response->m_dataset && DICOM_PENDING_STATUS(response->m_status)) {
            VLPacsMatch match;
            for (const DcmTagKey &key : order) {
                OFString value;
                // Several values come joined by backslashes. An attribute the archive left out
                // gives an empty string, so the field is still there.
                response->m_dataset->findAndGetOFStringArray(key, value);
                match.fields.emplace_back(keyword(key), value.c_str());
            }
            matches.push_back(std::move(match));
        }
        // The list holds plain pointers that belong to this function, so each response is freed
        // here, before any of the returns below.
        delete response;
    }
    // A cancel discards the matches gathered so far and is tested before the status, which a cut
    // connection would have spoiled.
    if (cancel) {
        abandon(scu, transport);
        return VLFailure{"cancelled"};
    }
    scu.releaseAssociation();
    if (status.bad())
        return VLFailure{std::string("C-FIND failed: ") + status.text()};
    if (finalStatus != STATUS_Success && !DICOM_PENDING_STATUS(finalStatus))
        return VLFailure{"C-FIND ended with status " + hexStatus(finalStatus)};
    return matches;
}

// Asks, at study level, for the SOP classes in the study. A refused context, a failed query or an
// archive that does not fill the attribute all give an empty list, which makes addStorageContexts
// fall back to the common classes; so the query's status is not looked at.
std::vector<std::string> VLDimseClient::studyClasses(VLDimseScu &scu, const std::string &studyUID) const
{
    const T_ASC_PresentationContextID context =
        scu.findPresentationContextID(UID_FINDStudyRootQueryRetrieveInformationModel, "");
    if (context == 0)
        return {};
    DcmDataset keys;
    keys.putAndInsertString(DCM_QueryRetrieveLevel, "STUDY");
    keys.putAndInsertString(DCM_StudyInstanceUID, studyUID.c_str());
    keys.insertEmptyElement(DCM_SOPClassesInStudy);
    OFList<QRResponse *> responses;
    scu.sendFINDRequest(context, &keys, &responses);
    std::set<std::string> classes;
    for (QRResponse *response : responses) {
        OFString value;
        // Walks the attribute's values by index until there is no further one. The set drops
        // classes repeated between responses.
        for (unsigned long i = 0; response->m_dataset &&
                                  response->m_dataset->findAndGetOFString(DCM_SOPClassesInStudy, value, i).good();
             ++i)
            if (VLUid::isValid(value.c_str()))
                classes.insert(value.c_str());
        delete response;
    }
    return {classes.begin(), classes.end()};
}

// Each class the study holds gets one context per transfer syntax, so the
// archive finds the one its files are stored in and sends them as they are
// (as many classes as fit; the rest one context offering every syntax); every
// other image class gets one context offering them all, while room lasts.
void VLDimseClient::addStorageContexts(VLDimseScu &scu, const std::vector<std::string> &classes) const
{
    const std::span<const char *const> received = VLDimseSyntaxes::received();
    const std::vector<std::string> &exact = classes.empty() ? commonClasses() : classes;
    size_t used = 2; // the find and the retrieve contexts
    std::set<std::string> offered;
    for (size_t i = 0; i < exact.size(); ++i) {
        const std::string &sopClass = exact[i];
        // Leave one context for each class of the study still to come.
        if (used + received.size() + (exact.size() - i - 1) > maxContexts)
            break;
        for (const char *syntax : received) {
            OFList<OFString> one;
            one.push_back(syntax);
            // In a C-GET the archive sends the instances back over this same association, so the
            // requester has to propose itself as the storage provider.
            scu.addPresentationContext(sopClass.c_str(), one, ASC_SC_ROLE_SCP);
        }
        used += received.size();
        offered.insert(sopClass);
    }
    OFList<OFString> all;
    for (const char *syntax : received)
        all.push_back(syntax);
    // Goes over the study's own classes, not the fallback list; with no classes known it does
    // nothing, and the image classes below fill the room.
    for (const std::string &sopClass : classes) {
        if (offered.count(sopClass) || used >= maxContexts)
            continue;
        scu.addPresentationContext(sopClass.c_str(), all, ASC_SC_ROLE_SCP);
        offered.insert(sopClass);
        ++used;
    }
    for (int i = 0; i < numberOfDcmImageSOPClassUIDs && used < maxContexts; ++i) {
        if (offered.count(dcmImageSOPClassUIDs[i]))
            continue;
        scu.addPresentationContext(dcmImageSOPClassUIDs[i], all, ASC_SC_ROLE_SCP);
        ++used;
    }
}

// Sends the one retrieve request and notes in the report whether it broke down. Instances reach
// the writer through the SCU or the storage receiver, and the counts are read later by retrieve.
void VLDimseClient::runRetrieve(VLDimseScu &scu, const VLRetrieveRequest &request, VLRetrieveReport &report) const
{
    DcmDataset keys;
    keys.putAndInsertString(DCM_QueryRetrieveLevel, request.seriesUID ? "SERIES" : "STUDY");
    keys.putAndInsertString(DCM_StudyInstanceUID, request.studyUID.c_str());
    if (request.seriesUID)
        keys.putAndInsertString(DCM_SeriesInstanceUID, request.seriesUID->c_str());
    // C-MOVE when our own storage SCP takes the instances, else C-GET.
    const char *model = request.moveTo ? UID_MOVEStudyRootQueryRetrieveInformationModel
                                       : UID_GETStudyRootQueryRetrieveInformationModel;
    const T_ASC_PresentationContextID context = scu.findPresentationContextID(model, "");
    if (context == 0) {
        // Marking the report as interrupted makes retrieve abort the association instead of
        // releasing it.
        report.interrupted = true;
        report.problem = node_.calledAE + " does not accept Study Root " + (request.moveTo ? "C-MOVE" : "C-GET");
        return;
    }
    scu.setRequestContext(context);
    OFCondition status;
    // C-MOVE names the AE title to send to, the one the storage receiver was created with. Neither
    // call collects responses, hence the null.
    if (request.moveTo)
        status = scu.sendMOVERequest(context, request.moveTo->first.c_str(), &keys, nullptr);
    else
        status = scu.sendCGETRequest(context, &keys, nullptr);
    // After a cancel a bad status is expected, and retrieve words that case itself.
    if (status.bad() && !scu.cancelled()) {
        report.interrupted = true;
        report.problem = std::string("the archive stopped answering: ") + status.text();
    }
}

VLResult<VLRetrieveReport> VLDimseClient::retrieve(const VLRetrieveRequest &request,
                                                   const VLRetrieveProgress &progress, const VLCancelFlag &cancel)
{
    if (std::string problem = request.uidProblem(); !problem.empty())
        return VLFailure{problem};
    std::error_code error;
    std::filesystem::create_directories(request.dir, error);
    if (error)
        return VLFailure{"cannot make " + request.dir.string() + ": " + error.message()};
    // Leftovers are removed before the writer of this call can create any file.
    VLInstanceWriter::removeTemporaries(request.dir);
    const VLResult<DcmTransportLayer *> tls = tlsLayer();
    if (!tls.ok())
        return tls.failure();

    const Clock::time_point start = Clock::now();
    VLWatchedTransport transport(tls.value());
    VLInstanceWriter writer(request.dir);
    // Going over this limit is found through overLimit() after the request and ends in an abort.
    writer.setByteLimit(request.maxBytes);
    std::unique_ptr<VLStoreScp> storage;
    if (request.moveTo) {
        storage = std::make_unique<VLStoreScp>(request.moveTo->first, request.moveTo->second, writer);
        // The receiver has to be listening before the C-MOVE goes out, because the archive
        // connects back to deliver.
        const VLResult<bool> listening = storage->start();
        if (!listening.ok())
            return listening.failure();
    }

    VLDimseScu scu(cancel);
    // A cancel cuts both connections, since in a C-MOVE the data arrives on the receiver's own.
    // Without a receiver the null entry is skipped.
    const VLCancelWatch watch(cancel, {&transport, storage ? &storage->transport() : nullptr});
    configure(scu);
    scu.setRetrieveTargets(&writer, &progress);
    OFList<OFString> plain;
    plain.push_back(UID_LittleEndianExplicitTransferSyntax);
    plain.push_back(UID_LittleEndianImplicitTransferSyntax);
    scu.addPresentationContext(UID_FINDStudyRootQueryRetrieveInformationModel, plain);
    if (request.moveTo) {
        scu.addPresentationContext(UID_MOVEStudyRootQueryRetrieveInformationModel, plain);
    } else {
        scu.addPresentationContext(UID_GETStudyRootQueryRetrieveInformationModel, plain);
        // The classes are asked for on an association of their own, since the
        // storage contexts must be proposed before the retrieve's association opens.
        VLDimseScu probe(cancel);
        configure(probe);
        probe.addPresentationContext(UID_FINDStudyRootQueryRetrieveInformationModel, plain);
        // Uses the same transport as the retrieve, one association after the other, so a cut
        // during the probe also stops the later connect.
        const VLResult<bool> probed = connect(probe, transport);
        if (!probed.ok())
            return probed.failure();
        const std::vector<std::string> classes = studyClasses(probe, request.studyUID);
        // Tells an empty class list caused by a cancel from one that just means the archive did
        // not say.
        if (transport.isCut()) {
            abandon(probe, transport);
            return VLFailure{"cancelled"};
        }
        probe.releaseAssociation();
        // Has to come before scu connects, as contexts cannot be added to an open association.
        addStorageContexts(scu, classes);
    }
    const VLResult<bool> connected = connect(scu, transport);
    if (!connected.ok())
        return connected.failure();

    VLRetrieveReport report;
    runRetrieve(scu, request, report);
    // In these cases the archive may still be sending, so the association is aborted; an orderly
    // release is for a finished exchange.
    if (cancel || report.interrupted || writer.overLimit())
        abandon(scu, transport);
    else
        scu.releaseAssociation();
    // Stopped before the totals are read, because it was given the same writer for what it
    // receives.
    if (storage)
        storage->stop();
    VLInstanceWriter::removeTemporaries(request.dir);

    const VLSubOperations &counted = scu.subOperations();
    report.files = writer.files();
    report.bytes = writer.bytes();
    // The archive's failures and the writer's refusals can be the same instances, so the larger
    // number is taken: 3 and 3 make 3, not 6.
    report.failed = std::max(counted.failed, writer.refused());
    report.warnings = counted.warnings;
    // Never below what was seen here: if the archive gave no counts and 40 files arrived, 40 were
    // expected.
    report.expected = std::max(counted.expected(), report.files + report.failed);
    report.cancelled = cancel;
    report.seconds = millisecondsSince(start) / 1000.0;
    // Cancel and the byte limit replace whatever runRetrieve noted, since they explain it. The
    // remaining cases apply when no problem is set yet, from an unfinished retrieve through failed
    // and missing instances to an empty result. The report is returned in all of them, so the
    // caller still learns what was stored.
    if (report.cancelled)
        report.problem = "cancelled";
    else if (writer.overLimit())
        report.interrupted = true, report.problem = "the retrieve would exceed the cache limit of " +
                                                    std::to_string(request.maxBytes) + " bytes left for it";
    else if (report.problem.empty() && !counted.final)
        report.interrupted = true, report.problem = "the archive did not finish the retrieve";
    else if (report.problem.empty() && report.failed > 0)
        report.problem = std::to_string(report.failed) + " of " + std::to_string(report.expected) +
                         " instances failed (status " + hexStatus(counted.status) + ")";
    else if (report.problem.empty() && report.files < report.expected)
        report.problem = "only " + std::to_string(report.files) + " of " + std::to_string(report.expected) +
                         " instances arrived";
    else if (report.problem.empty() && report.files == 0)
        report.interrupted = true, report.problem = "the archive sent no instances for the study";
    return report;
}
