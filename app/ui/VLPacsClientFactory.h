#pragma once

// How the archive windows get a client for a node, and a password or token
// the secret store could not give. The windows default to VLPacsClient::make
// and a password prompt; tests hand in their own.

#include "VLPacsClient.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

using VLPacsClientFactory = std::function<std::unique_ptr<VLPacsClient>(const VLPacsNode &node)>;
// The secret for the node typed by the reader, or nothing when they declined.
using VLPacsSecretPrompt = std::function<std::optional<std::string>(const VLPacsNode &node, const std::string &why)>;
