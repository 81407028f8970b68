/*
 * Keeps the layouts as one text under a single settings key. Nothing is cached: both calls parse
 * the stored text afresh, and remember() then writes the whole text back, so a layout saved by one
 * call is there for the next.
 */
#include "VLViewportMemory.h"

#include "VLStack.h"

#include <QSettings>

#include <algorithm>

const char *const VLViewportMemory::settingsKey = "Viewports/layouts";

std::vector<std::string> VLViewportMemory::seriesOrder(const std::vector<VLStack> &catalogue)
{
    std::vector<std::string> order;
    // The search through the growing list keeps the order of first appearance: stacks of series A,
    // B, A give A, B.
    for (const VLStack &stack : catalogue)
        if (std::find(order.begin(), order.end(), stack.seriesUID) == order.end())
            order.push_back(stack.seriesUID);
    return order;
}

namespace {

VLLayoutMemory stored()
{
    // While the key has never been written, fromText() gets an empty string.
    return VLLayoutMemory::fromText(QSettings().value(VLViewportMemory::settingsKey).toString().toStdString());
}

} // namespace

void VLViewportMemory::remember(const std::string &modality, const std::string &bodyPart,
                                const VLLayoutMemory::Arrangement &arrangement)
{
    VLLayoutMemory memory = stored();
    memory.remember(modality, bodyPart, arrangement);
    QSettings().setValue(settingsKey, QString::fromStdString(memory.toText()));
}

std::optional<VLLayoutMemory::Arrangement> VLViewportMemory::recall(const std::string &modality,
                                                                   const std::string &bodyPart)
{
    return stored().recall(modality, bodyPart);
}
