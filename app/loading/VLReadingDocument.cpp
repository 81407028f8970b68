#include "VLReadingDocument.h"

#include "VLVolumeFrame.h"

#include <algorithm>

VLReadingDocument::VLReadingDocument(VLOpenedVolume initial) : opened_(std::move(initial)), window_(opened_.window)
{
    if (opened_.volume)
        cursor_ = centreOf(*opened_.volume);
}

bool VLReadingDocument::show(VLOpenedVolume opened)
{
    if (!opened.volume)
        return false;
    opened_ = std::move(opened);
    window_ = opened_.window;
    cursor_ = centreOf(*opened_.volume);
    ++generation_;
    notify(Change::Volume);
    return true;
}

bool VLReadingDocument::showStackVolume(VLOpenedVolume opened)
{
    if (!opened.volume || !opened.stack || !opened_.stack || opened.stack->seriesUID != opened_.stack->seriesUID ||
        opened.stack->index != opened_.stack->index)
        return false;
    const VLWindowValues kept = window_;
    opened_ = std::move(opened);
    window_ = opened_.window;
    window_.wl = kept.wl;
    window_.ww = kept.ww;
    ++generation_;
    notify(Change::StackVolume);
    return true;
}

void VLReadingDocument::setWindow(int64_t level, int64_t width)
{
    if (window_.wl == level && window_.ww == width)
        return;
    window_.wl = level;
    window_.ww = width;
    notify(Change::Window);
}

void VLReadingDocument::setCursor(const glm::dvec3 &patient)
{
    if (patient == cursor_)
        return;
    cursor_ = patient;
    notify(Change::Cursor);
}

void VLReadingDocument::setCatalogue(std::vector<std::filesystem::path> paths, std::vector<VLStack> stacks)
{
    cataloguePaths_ = std::move(paths);
    catalogue_ = std::move(stacks);
    notify(Change::Catalogue);
}

int VLReadingDocument::addListener(Listener listener)
{
    const int id = nextListener_++;
    listeners_.emplace_back(id, std::move(listener));
    return id;
}

void VLReadingDocument::removeListener(int id)
{
    std::erase_if(listeners_, [id](const auto &entry) { return entry.first == id; });
}

// A listener may add or remove listeners while it is told (a window closing
// on a change): the ones present when the change was made are told, unless
// they have been removed meanwhile.
void VLReadingDocument::notify(Change change)
{
    std::vector<int> ids;
    for (const auto &entry : listeners_)
        ids.push_back(entry.first);
    for (const int id : ids) {
        const auto found = std::find_if(listeners_.begin(), listeners_.end(),
                                        [id](const auto &entry) { return entry.first == id; });
        if (found == listeners_.end())
            continue;
        const Listener listener = found->second;
        listener(change);
    }
}

glm::dvec3 VLReadingDocument::centreOf(const VLData &volume)
{
    return VLVolumeFrame::forVolume(volume).centre();
}
