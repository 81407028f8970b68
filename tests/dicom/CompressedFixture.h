#pragma once

// Writes a fixture compressed with one of DCMTK's own encoders (JPEG-LS,
// JPEG, RLE), which are registered on first use.

#include "DicomFixture.h"

#include <dcmtk/dcmdata/dcxfer.h>

#include <filesystem>

class DcmRepresentationParameter;

// DCMTK's JPEG-LS, JPEG and RLE encoders, registered once per process.
void registerEncoders();

void saveCompressed(const DicomFixture &fixture, E_TransferSyntax xfer, const DcmRepresentationParameter *parameter,
                    const std::filesystem::path &path);
