#include "VLReadingDocument.h"

#include "VLVolumeFrame.h"

#include <algorithm>
#include <cmath>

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
    const VLValueMap before = opened_.volume ? opened_.volume->valueMap() : VLValueMap{};
    opened_ = std::move(opened);
    window_ = opened_.window;
    window_.wl = kept.wl;
    window_.ww = kept.ww;
    keepWindowValues(before, opened_.volume->valueMap());
    ++generation_;
    notify(Change::StackVolume);
    return true;
}

// The window is kept in the file's units: the volumes of one stack may store
// their samples through different maps (each its own range of values), and a
// level of 120 Bq/ml stays 120 Bq/ml on the next volume.
void VLReadingDocument::keepWindowValues(const VLValueMap &before, const VLValueMap &after)
{
    if (before.slope == after.slope && before.intercept == after.intercept)
        return;
    if (!before.isUsable() || !after.isUsable())
        return;
    const double level = after.stored(before.value(double(window_.wl)));
    const double width = double(window_.ww) * std::fabs(before.slope / after.slope);
    if (!std::isfinite(level) || !std::isfinite(width) || std::fabs(level) > 9e15 || width > 9e15)
        return;
    window_.wl = std::llround(level);
    window_.ww = std::max<int64_t>(std::llround(width), 1);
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

// A path chosen alone keeps its stacks as one source; paths chosen together
// were opened as one study and have no listing of their own.
void VLReadingDocument::setCatalogue(std::vector<std::filesystem::path> paths, std::vector<VLStack> stacks)
{
    sources_.clear();
    if (paths.size() == 1 && !stacks.empty())
        sources_.push_back({paths.front(), std::move(stacks)});
    catalogueChanged();
    if (sources_.empty()) {
        cataloguePaths_ = std::move(paths);
        catalogue_ = std::move(stacks);
    }
    notify(Change::Catalogue);
}

const VLCatalogueSource *VLReadingDocument::sourceFor(const std::filesystem::path &path) const
{
    const auto found = std::find_if(sources_.begin(), sources_.end(),
                                    [&path](const VLCatalogueSource &source) { return source.path == path; });
    return found == sources_.end() ? nullptr : &*found;
}

void VLReadingDocument::addSource(std::filesystem::path path, std::vector<VLStack> stacks)
{
    const auto found = std::find_if(sources_.begin(), sources_.end(),
                                    [&path](const VLCatalogueSource &source) { return source.path == path; });
    if (stacks.empty() && found != sources_.end())
        sources_.erase(found);
    else if (found != sources_.end())
        found->stacks = std::move(stacks);
    else if (!stacks.empty())
        sources_.push_back({std::move(path), std::move(stacks)});
    else
        return;
    catalogueChanged();
    notify(Change::Catalogue);
}

bool VLReadingDocument::removeStudy(const std::filesystem::path &path, const std::string &studyUID)
{
    const auto found = std::find_if(sources_.begin(), sources_.end(),
                                    [&path](const VLCatalogueSource &source) { return source.path == path; });
    if (found == sources_.end())
        return false;
    const size_t removed =
        std::erase_if(found->stacks, [&studyUID](const VLStack &stack) { return stack.studyUID == studyUID; });
    if (removed == 0)
        return false;
    if (found->stacks.empty())
        sources_.erase(found);
    catalogueChanged();
    notify(Change::Catalogue);
    return true;
}

// The flat lists stay for the readers that take the catalogue as one.
void VLReadingDocument::catalogueChanged()
{
    cataloguePaths_.clear();
    catalogue_.clear();
    for (const VLCatalogueSource &source : sources_) {
        cataloguePaths_.push_back(source.path);
        catalogue_.insert(catalogue_.end(), source.stacks.begin(), source.stacks.end());
    }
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
