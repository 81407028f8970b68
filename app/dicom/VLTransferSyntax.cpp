/*
 * Maps a transfer syntax UID to a short label, a standard keyword or a readable name, and tells
 * whether its coding is high-throughput JPEG 2000 or may lose information. The answers come from
 * fixed tables searched from top to bottom, and DCMTK is asked only for names that the table here
 * does not hold. Each question has its own table, so a new syntax has to be entered in every one
 * that concerns it. Nothing is changed at run time, and the functions can be called in any order.
 */
#include "VLTransferSyntax.h"

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcxfer.h>

#include <cstring>
#include <iterator>

namespace VLTransferSyntax {

namespace {

// Both pointers refer to string literals, so entries own nothing and stay valid for the whole run.
// What the text means depends on the table: a label, a keyword or a name.
struct Entry {
    const char *uid;
    const char *text;
};

// Checked in this order; the first hit wins.
const Entry labels[] = {
    {"1.2.840.10008.1.2.4.90", "JPEG2000Lossless"},
    {"1.2.840.10008.1.2.4.91", "JPEG2000Lossy"},
    {"1.2.840.10008.1.2.4.80", "JPEG-LS(Lossless)"},
    {"1.2.840.10008.1.2.4.81", "JPEG-LS(Lossy)"},
    {"1.2.840.10008.1.2", "LittleEndian(Implicit)"},
    {"1.2.840.10008.1.2.1", "LittleEndian(Explicit)"},
    {"1.2.840.10008.1.2.2", "BigEndian"},
    {"1.2.840.10008.1.2.4.50", "JPEGBaseline"},
};

// The DICOM registry's keywords for the transfer syntaxes DCMTK 3.6.7 knows.
// DCMTK of this version names UIDs only by its own symbolic names, which differ
// from the standard's keywords, so the keywords are kept here.
const Entry keywords[] = {
    {"1.2.840.10008.1.2", "ImplicitVRLittleEndian"},
    {"1.2.840.10008.1.2.1", "ExplicitVRLittleEndian"},
    {"1.2.840.10008.1.2.1.98", "EncapsulatedUncompressedExplicitVRLittleEndian"},
    {"1.2.840.10008.1.2.1.99", "DeflatedExplicitVRLittleEndian"},
    {"1.2.840.10008.1.2.2", "ExplicitVRBigEndian"},
    {"1.2.840.10008.1.2.4.50", "JPEGBaseline8Bit"},
    {"1.2.840.10008.1.2.4.51", "JPEGExtended12Bit"},
    {"1.2.840.10008.1.2.4.52", "JPEGExtended35"},
    {"1.2.840.10008.1.2.4.53", "JPEGSpectralSelectionNonHierarchical68"},
    {"1.2.840.10008.1.2.4.54", "JPEGSpectralSelectionNonHierarchical79"},
    {"1.2.840.10008.1.2.4.55", "JPEGFullProgressionNonHierarchical1012"},
    {"1.2.840.10008.1.2.4.56", "JPEGFullProgressionNonHierarchical1113"},
    {"1.2.840.10008.1.2.4.57", "JPEGLossless"},
    {"1.2.840.10008.1.2.4.58", "JPEGLosslessNonHierarchical15"},
    {"1.2.840.10008.1.2.4.59", "JPEGExtendedHierarchical1618"},
    {"1.2.840.10008.1.2.4.60", "JPEGExtendedHierarchical1719"},
    {"1.2.840.10008.1.2.4.61", "JPEGSpectralSelectionHierarchical2022"},
    {"1.2.840.10008.1.2.4.62", "JPEGSpectralSelectionHierarchical2123"},
    {"1.2.840.10008.1.2.4.63", "JPEGFullProgressionHierarchical2426"},
    {"1.2.840.10008.1.2.4.64", "JPEGFullProgressionHierarchical2527"},
    {"1.2.840.10008.1.2.4.65", "JPEGLosslessHierarchical28"},
    {"1.2.840.10008.1.2.4.66", "JPEGLosslessHierarchical29"},
    {"1.2.840.10008.1.2.4.70", "JPEGLosslessSV1"},
    {"1.2.840.10008.1.2.4.80", "JPEGLSLossless"},
    {"1.2.840.10008.1.2.4.81", "JPEGLSNearLossless"},
    {"1.2.840.10008.1.2.4.90", "JPEG2000Lossless"},
    {"1.2.840.10008.1.2.4.91", "JPEG2000"},
    {"1.2.840.10008.1.2.4.92", "JPEG2000MCLossless"},
    {"1.2.840.10008.1.2.4.93", "JPEG2000MC"},
    {"1.2.840.10008.1.2.4.94", "JPIPReferenced"},
    {"1.2.840.10008.1.2.4.95", "JPIPReferencedDeflate"},
    {"1.2.840.10008.1.2.4.100", "MPEG2MPML"},
    {"1.2.840.10008.1.2.4.101", "MPEG2MPHL"},
    {"1.2.840.10008.1.2.4.102", "MPEG4HP41"},
    {"1.2.840.10008.1.2.4.103", "MPEG4HP41BD"},
    {"1.2.840.10008.1.2.4.104", "MPEG4HP422D"},
    {"1.2.840.10008.1.2.4.105", "MPEG4HP423D"},
    {"1.2.840.10008.1.2.4.106", "MPEG4HP42STEREO"},
    {"1.2.840.10008.1.2.4.107", "HEVCMP51"},
    {"1.2.840.10008.1.2.4.108", "HEVCM10P51"},
    {"1.2.840.10008.1.2.4.201", "HTJ2KLossless"},
    {"1.2.840.10008.1.2.4.202", "HTJ2KLosslessRPCL"},
    {"1.2.840.10008.1.2.4.203", "HTJ2K"},
    {"1.2.840.10008.1.2.5", "RLELossless"},
    {"1.2.840.10008.1.2.6.1", "RFC2557MIMEEncapsulation"},
    {"1.2.840.10008.1.2.6.2", "XMLEncoding"},
    {"1.2.840.10008.1.2.7.1", "SMPTEST211020UncompressedProgressiveActiveVideo"},
    {"1.2.840.10008.1.2.7.2", "SMPTEST211020UncompressedInterlacedActiveVideo"},
    {"1.2.840.10008.1.2.7.3", "SMPTEST211030PCMDigitalAudio"},
};

// Names of the syntaxes DCMTK 3.6.7 has no entry for.
const Entry names[] = {
    {"1.2.840.10008.1.2.4.201", "High-Throughput JPEG 2000 (Lossless only)"},
    {"1.2.840.10008.1.2.4.202", "High-Throughput JPEG 2000 with RPCL Options (Lossless only)"},
    {"1.2.840.10008.1.2.4.203", "High-Throughput JPEG 2000"},
};

// Every syntax whose coding may drop information. Near-lossless JPEG-LS is
// among them: its allowed error may be above zero.
const char *const lossy[] = {
    "1.2.840.10008.1.2.4.50",  "1.2.840.10008.1.2.4.51",  "1.2.840.10008.1.2.4.52",  "1.2.840.10008.1.2.4.53",
    "1.2.840.10008.1.2.4.54",  "1.2.840.10008.1.2.4.55",  "1.2.840.10008.1.2.4.56",  "1.2.840.10008.1.2.4.59",
    "1.2.840.10008.1.2.4.60",  "1.2.840.10008.1.2.4.61",  "1.2.840.10008.1.2.4.62",  "1.2.840.10008.1.2.4.63",
    "1.2.840.10008.1.2.4.64",  "1.2.840.10008.1.2.4.81",  "1.2.840.10008.1.2.4.91",  "1.2.840.10008.1.2.4.93",
    "1.2.840.10008.1.2.4.100", "1.2.840.10008.1.2.4.101", "1.2.840.10008.1.2.4.102", "1.2.840.10008.1.2.4.103",
    "1.2.840.10008.1.2.4.104", "1.2.840.10008.1.2.4.105", "1.2.840.10008.1.2.4.106", "1.2.840.10008.1.2.4.107",
    "1.2.840.10008.1.2.4.108", "1.2.840.10008.1.2.4.203",
};

// Taking the array by reference lets the compiler deduce its size, so a table can grow without a
// count to maintain. The whole UID must match, because 1.2.840.10008.1.2 is itself the beginning
// of every other UID in the tables. A UID that still carries trailing padding is therefore not
// found. The result is null when there is no match, and each caller chooses its own fallback.
template <size_t N>
const char *lookUp(const Entry (&table)[N], const std::string &uid)
{
    for (const Entry &entry : table)
        if (uid == entry.uid)
            return entry.text;
    return nullptr;
}

} // namespace

// The label table is much shorter than the keyword table, so "OTHER" does not mean an unknown
// syntax: RLE Lossless (1.2.840.10008.1.2.5) gets "OTHER" here but has a keyword. The two texts
// can also differ for one UID, as with 1.2.840.10008.1.2.4.91, which is "JPEG2000Lossy" here and
// "JPEG2000" as a keyword, so they are not interchangeable.
std::string label(const std::string &uid)
{
    const char *text = lookUp(labels, uid);
    return text ? text : "OTHER";
}

// An empty result means that the UID is not in the table; callers have to handle it, since no
// substitute text is given.
std::string keyword(const std::string &uid)
{
    const char *text = lookUp(keywords, uid);
    return text ? text : "";
}

std::string name(const std::string &uid)
{
    // The table goes first, because DCMTK would treat these UIDs as unknown.
    if (const char *text = lookUp(names, uid))
        return text;
    // The returned string is a copy made before the temporary DcmXfer is destroyed. For a UID that
    // DCMTK does not know, it holds DCMTK's own text for an unknown syntax.
    return DcmXfer(uid.c_str()).getXferName();
}

// Membership in the names table is the test, which works because that table holds the three
// high-throughput syntaxes and nothing else. Adding a name there for some other syntax would make
// this return true for it.
bool isHtj2k(const std::string &uid) { return lookUp(names, uid) != nullptr; }

// The decision depends on the syntax alone, not on how an image was actually coded:
// 1.2.840.10008.1.2.4.203 counts as lossy, while its lossless-only relatives ending in 201 and 202
// do not.
bool isLossy(const std::string &uid)
{
    for (const char *entry : lossy)
        if (uid == entry)
            return true;
    // Also reached for an empty or unlisted UID, so false means "not listed as lossy" and does not
    // prove that the coding is lossless.
    return false;
}

} // namespace VLTransferSyntax
