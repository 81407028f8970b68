/*
 * Works on indices into one list of images: place() numbers the distinct positions along the
 * stack's normal, chooseDimension() finds a key that separates the images sharing a position, and
 * assignVolumes() turns those keys into a volume number per image. The volumes are then ordered
 * and compared by the positions they cover. Only after that does split() move the records
 * themselves, volume by volume, into the resulting stack, so every step that reads header values
 * from the placed images has to come before the move. Volumes that cover other positions go into a
 * second stack, which passes through split() again.
 */
#include "VLVolumeSplit.h"

#include "VLLog.h"
#include "VLSeriesGrouping.h"
#include "VLStackOrder.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <numeric>
#include <set>
#include <tuple>

namespace {

using Axis = VLStack::VolumeAxis;
// A dimension's value for one image: numbers compared in order.
using Key = std::vector<double>;
using Record = VLHeaderRecord;

// Lines naming images kept at a shared position, before one line sums up the rest.
constexpr size_t namedRepeats = 10;

// A key of one number; no value gives no key, which makes chooseDimension() pass over the
// dimension for the whole stack.
std::optional<Key> keyOf(const std::optional<double> &value)
{
    return value ? std::optional<Key>(Key{*value}) : std::nullopt;
}

// Integers go through double so that every dimension compares as the same Key type.
std::optional<Key> keyOf(const std::optional<int64_t> &value)
{
    return value ? std::optional<Key>(Key{static_cast<double>(*value)}) : std::nullopt;
}

// A Stack ID is text, and it counts only when the whole text reads as a finite number: "12" gives
// the key {12}, while "12a", an empty text or "inf" gives none. Numeric keys put 9 before 10,
// which a text comparison would not.
std::optional<Key> stackKey(const Record &record)
{
    if (!record.stackID)
        return std::nullopt;
    const char *text = record.stackID->c_str();
    char *end = nullptr;
    const double value = std::strtod(text, &end);
    if (end == text || *end != '\0' || !std::isfinite(value))
        return std::nullopt;
    return Key{value};
}

std::optional<Key> indexKey(const Record &record)
{
    if (record.dimensionIndex.empty())
        return std::nullopt;
    // Keys compare element by element from the front, so the first index value weighs most: {1, 9}
    // comes before {2, 1}.
    return Key(record.dimensionIndex.begin(), record.dimensionIndex.end());
}

// b-value, then whether a gradient is given and the gradient; a later image
// with the same values (a second b = 0) is told apart by its acquisition order.
std::optional<Key> diffusionKey(const Record &record)
{
    if (!record.bValue)
        return std::nullopt;
    // The 1 or 0 after the b-value keeps an image without a gradient apart from one whose gradient
    // is written as zero. For b = 1000, no gradient gives {1000, 0, 0, 0, 0} and the gradient (0,
    // 0, 1) gives {1000, 1, 0, 0, 1}.
    const std::array<double, 3> gradient = record.gradient.value_or(std::array<double, 3>{0, 0, 0});
    return Key{*record.bValue, record.gradient ? 1.0 : 0.0, gradient[0], gradient[1], gradient[2]};
}

// Orders by instance number, then file, then frame. The file index and frame settle equal instance
// numbers, and 1e18 puts an image without an instance number behind the numbered ones.
Key acquisitionOrder(const Record &record)
{
    const double instance = record.instanceNumber ? static_cast<double>(*record.instanceNumber) : 1e18;
    return {instance, static_cast<double>(record.fileIndex), static_cast<double>(record.frame)};
}

// One way to tell images apart: the axis reported when it is chosen, and the function that reads
// its key from a record. The function returns nothing when the record lacks the value.
struct Dimension {
    Axis axis;
    std::optional<Key> (*key)(const Record &);
};

// The list in the order the dimensions are tried; instance order comes last.
const std::vector<Dimension> &dimensions()
{
    // The sequence decides which dimension wins when several would do. Acquisition order has to
    // stay the last entry, since signature() leaves out exactly the last one.
    static const std::vector<Dimension> list = {
        {Axis::Time, [](const Record &r) { return keyOf(r.temporalPositionIndex); }},
        {Axis::Order, stackKey},
        {Axis::Order, indexKey},
        {Axis::Time, [](const Record &r) { return keyOf(r.temporalPositionIdentifier); }},
        {Axis::Phase, [](const Record &r) { return keyOf(r.triggerTime); }},
        {Axis::Echo, [](const Record &r) { return keyOf(r.echoNumber); }},
        {Axis::Echo, [](const Record &r) { return keyOf(r.echoTime); }},
        {Axis::Diffusion, diffusionKey},
        {Axis::Acquisition, [](const Record &r) { return keyOf(r.acquisitionNumber); }},
        {Axis::Time, [](const Record &r) { return keyOf(r.acquisitionTime); }},
        {Axis::Time, [](const Record &r) { return keyOf(r.contentTime); }},
        {Axis::Order, [](const Record &r) { return std::optional<Key>(acquisitionOrder(r)); }},
    };
    return list;
}

// Frames are stored from 0 and shown from 1, so frame 0 of a multi-frame file reads "frame 1".
std::string nameOf(const Record &record)
{
    if (record.numberOfFrames > 1)
        return record.path.string() + " frame " + std::to_string(record.frame + 1);
    return record.path.string();
}

// The images of a stack with the position each lies at (0, 1, … along the normal).
struct Placed {
    std::vector<Record> images;
    // Runs parallel to images: position[i] belongs to images[i].
    std::vector<size_t> position;
    // One more than the largest entry of position; the numbers have no gaps.
    size_t positions = 0;
};

// Has to hold before place() runs, because place() reads orientation and position without checking
// that they are there.
bool placeable(const VLStack &stack)
{
    return std::all_of(stack.slices.begin(), stack.slices.end(), [](const Record &record) {
        return VLStackOrder::usablePosition(record) && VLSeriesGrouping::usableOrientation(record);
    });
}

// Takes the records over and numbers their positions without reordering them: only the index list
// byPlace is sorted, so images keep their stack order.
Placed place(std::vector<Record> images)
{
    const std::array<double, 6> &o = *images.front().orientation;
    // The cross product of the row and column directions of the first image; all images are
    // projected on this one normal.
    const std::array<double, 3> normal{o[1] * o[5] - o[2] * o[4], o[2] * o[3] - o[0] * o[5], o[0] * o[4] - o[1] * o[3]};
    std::vector<double> along(images.size());
    for (size_t i = 0; i < images.size(); ++i) {
        const std::array<double, 3> &p = *images[i].position;
        along[i] = p[0] * normal[0] + p[1] * normal[1] + p[2] * normal[2];
    }
    std::vector<size_t> byPlace(images.size());
    std::iota(byPlace.begin(), byPlace.end(), size_t{0});
    std::stable_sort(byPlace.begin(), byPlace.end(), [&along](size_t a, size_t b) { return along[a] < along[b]; });
    Placed placed;
    placed.position.resize(images.size());
    for (size_t k = 0; k < byPlace.size(); ++k) {
        // Each image is compared with its neighbour in sorted order, not with the first of its
        // group. A run of steps smaller than samePlane therefore stays one position, even when its
        // ends lie further apart than that.
        if (k > 0 && along[byPlace[k]] - along[byPlace[k - 1]] >= VLStackOrder::samePlane)
            ++placed.positions;
        placed.position[byPlace[k]] = placed.positions;
    }
    ++placed.positions;
    placed.images = std::move(images);
    return placed;
}

// The images of each position, in their stack order.
std::vector<std::vector<size_t>> byPosition(const Placed &placed)
{
    std::vector<std::vector<size_t>> members(placed.positions);
    for (size_t i = 0; i < placed.images.size(); ++i)
        members[placed.position[i]].push_back(i);
    return members;
}

// Repeated diffusion values at one position are counted off in acquisition order.
void numberRepeats(std::vector<Key> &keys, const Placed &placed)
{
    for (const std::vector<size_t> &members : byPosition(placed)) {
        std::vector<size_t> ordered = members;
        std::stable_sort(ordered.begin(), ordered.end(), [&placed](size_t a, size_t b) {
            return acquisitionOrder(placed.images[a]) < acquisitionOrder(placed.images[b]);
        });
        // The count is appended to the key, starting at 0 for each position. Two images with b = 0
        // and no gradient at one position become {0, 0, 0, 0, 0, 0} and {0, 0, 0, 0, 0, 1}, and
        // the same counts at the next position let them share volumes.
        std::map<Key, double> seen;
        for (const size_t i : ordered)
            keys[i].push_back(seen[keys[i]]++);
    }
}

// The keys of the first dimension that tells the images at each position
// apart, with its axis.
std::pair<Axis, std::vector<Key>> chooseDimension(const Placed &placed)
{
    // The keys returned run parallel to placed.images. One image without a key rules the dimension
    // out for all.
    const std::vector<std::vector<size_t>> members = byPosition(placed);
    for (const Dimension &dimension : dimensions()) {
        std::vector<Key> keys;
        for (const Record &image : placed.images) {
            std::optional<Key> key = dimension.key(image);
            if (!key)
                break;
            keys.push_back(std::move(*key));
        }
        if (keys.size() != placed.images.size())
            continue;
        // After this count no two images at one position have equal keys, so diffusion is chosen
        // whenever it is reached and every image has a b-value.
        if (dimension.axis == Axis::Diffusion)
            numberRepeats(keys, placed);
        // Only images at the same position must differ; the same key at different positions is
        // expected, as that is what links them into a volume.
        const bool apart = std::all_of(members.begin(), members.end(), [&keys](const std::vector<size_t> &here) {
            std::set<Key> distinct;
            for (const size_t i : here)
                distinct.insert(keys[i]);
            return distinct.size() == here.size();
        });
        if (apart)
            return {dimension.axis, std::move(keys)};
    }
    return {Axis::Order, {}}; // not reached: acquisition order always tells images apart
}

// Volume k of each image: by value when the values are shared across
// positions, else by rank at its position.
std::vector<size_t> assignVolumes(const Placed &placed, const std::vector<Key> &keys, size_t perPosition)
{
    std::vector<size_t> volume(placed.images.size());
    const std::set<Key> distinct(keys.begin(), keys.end());
    // As many distinct keys as the fullest position has images means that position shows them all.
    // With trigger times 0, 40 and 80, a position lacking 40 still puts its 80 in volume 2.
    if (distinct.size() == perPosition) {
        std::map<Key, size_t> rank;
        // The set is sorted, so the smallest key gets volume 0; rank.size() is read before the
        // entry is added.
        for (const Key &key : distinct)
            rank.emplace(key, rank.size());
        for (size_t i = 0; i < keys.size(); ++i)
            volume[i] = rank[keys[i]];
        return volume;
    }
    // Keys that vary from position to position are ranked locally. Times 10.0 and 20.0 at one
    // position and 10.5 and 20.5 at the next are four keys for two images each, so 10.0 and 10.5
    // both join volume 0.
    for (std::vector<size_t> here : byPosition(placed)) {
        std::stable_sort(here.begin(), here.end(), [&keys](size_t a, size_t b) { return keys[a] < keys[b]; });
        for (size_t k = 0; k < here.size(); ++k)
            volume[here[k]] = k;
    }
    return volume;
}

// Every dimension's value: equal only when nothing tells the images apart.
std::vector<Key> signature(const Record &record)
{
    std::vector<Key> values;
    const std::vector<Dimension> &list = dimensions();
    // Stops before the last dimension, acquisition order, which differs between any two images and
    // would make every signature unique. A missing value becomes an empty key, which equals
    // another missing value but no value that is present.
    for (size_t d = 0; d + 1 < list.size(); ++d)
        values.push_back(list[d].key(record).value_or(Key{}));
    return values;
}

// Compares each image with the one before it in acquisition order at the same position. The first
// ten matches get a line each; with 13 matches, a last line reports 3 more.
void logRepeats(const Placed &placed, const VLStack &stack)
{
    size_t repeats = 0;
    for (std::vector<size_t> here : byPosition(placed)) {
        std::stable_sort(here.begin(), here.end(), [&placed](size_t a, size_t b) {
            return acquisitionOrder(placed.images[a]) < acquisitionOrder(placed.images[b]);
        });
        for (size_t k = 1; k < here.size(); ++k) {
            const Record &earlier = placed.images[here[k - 1]];
            const Record &later = placed.images[here[k]];
            if (signature(earlier) != signature(later))
                continue;
            if (++repeats <= namedRepeats)
                vlWarn("Series %s: %s lies at the position of %s with the same values on every dimension; both are "
                       "kept, the second in a later volume.",
                       stack.seriesUID.c_str(), nameOf(later).c_str(), nameOf(earlier).c_str());
        }
    }
    if (repeats > namedRepeats)
        vlWarn("Series %s: %zu more images lie at the position of another with the same values on every dimension.",
               stack.seriesUID.c_str(), repeats - namedRepeats);
}

// Diffusion volumes (and those in plain order) follow their acquisition, the others their value.
void orderVolumes(std::vector<std::vector<size_t>> &volumes, const Placed &placed, Axis axis)
{
    // The other axes are already in order, since assignVolumes() numbers volumes by ascending key.
    if (axis != Axis::Diffusion && axis != Axis::Order)
        return;
    auto first = [&placed](const std::vector<size_t> &members) {
        // An empty key marks that no image has been looked at yet. The volume is then ranked by
        // its earliest image.
        Key earliest;
        for (const size_t i : members) {
            const Key order = acquisitionOrder(placed.images[i]);
            if (earliest.empty() || order < earliest)
                earliest = order;
        }
        return earliest;
    };
    std::stable_sort(volumes.begin(), volumes.end(),
                     [&first](const std::vector<size_t> &a, const std::vector<size_t> &b) { return first(a) < first(b); });
}

// The positions each volume covers; the volumes whose set covers the most images are complete.
std::vector<bool> completeVolumes(const std::vector<std::vector<size_t>> &volumes, const Placed &placed)
{
    std::vector<std::set<size_t>> covered(volumes.size());
    for (size_t v = 0; v < volumes.size(); ++v)
        for (const size_t i : volumes[v])
            covered[v].insert(placed.position[i]);
    std::map<std::set<size_t>, size_t> count;
    for (const std::set<size_t> &positions : covered)
        ++count[positions];
    size_t best = 0;
    for (size_t v = 1; v < volumes.size(); ++v) {
        // The weight is the number of volumes with this set times the positions in it. Three
        // volumes of 10 positions weigh 30 and lose to one of 40; five of them weigh 50 and win.
        // On a tie the set met first stays.
        const size_t weight = count[covered[v]] * covered[v].size();
        if (weight > count[covered[best]] * covered[best].size())
            best = v;
    }
    std::vector<bool> complete(volumes.size());
    for (size_t v = 0; v < volumes.size(); ++v)
        complete[v] = covered[v] == covered[best];
    return complete;
}

// Takes times in seconds of the day. From 86390 to 10 is -86380, which becomes 20 after adding a
// day; a step back of less than half a day stays negative.
double secondsBetween(double from, double to)
{
    double seconds = to - from;
    if (seconds < -43200.0) // past midnight
        seconds += 86400.0;
    return seconds;
}

// One value per volume in the axis' unit, or nothing when some volume lacks it.
std::optional<std::vector<double>> valuesOf(Axis axis, const std::vector<std::vector<const Record *>> &volumes)
{
    // Images without the value are skipped, and one image that has it is enough for its volume.
    // The value read can be another than the one that separated the volumes: a split by Echo
    // Number is still described by Echo Time.
    std::vector<double> values;
    for (const std::vector<const Record *> &volume : volumes) {
        double sum = 0, earliest = 0;
        size_t known = 0;
        for (const Record *image : volume) {
            std::optional<double> value;
            if (axis == Axis::Phase)
                value = image->triggerTime;
            else if (axis == Axis::Echo)
                value = image->echoTime;
            else if (axis == Axis::Diffusion)
                value = image->bValue;
            else if (axis == Axis::Acquisition && image->acquisitionNumber)
                value = static_cast<double>(*image->acquisitionNumber);
            else if (axis == Axis::Time)
                value = image->acquisitionTime ? image->acquisitionTime : image->contentTime;
            if (!value)
                continue;
            earliest = known == 0 ? *value : std::min(earliest, *value);
            sum += *value;
            ++known;
        }
        if (known == 0)
            return std::nullopt;
        // A volume's time is when its first image was taken; on the other axes it is the mean over
        // the images that have a value.
        values.push_back(axis == Axis::Time ? earliest : sum / static_cast<double>(known));
    }
    if (axis == Axis::Time)
        for (size_t v = values.size(); v-- > 0;)
            values[v] = secondsBetween(values[0], values[v]);
    return values;
}

// Fills in the stack's count, axis and values from the volumes that were kept. The record pointers
// must still be valid here, and no volume may be empty, since the gradient is read from the first
// image.
void describeVolumes(VLStack &stack, Axis axis, const std::vector<std::vector<const Record *>> &volumes)
{
    stack.volumeCount = volumes.size();
    stack.volumeValues.clear();
    stack.gradients.clear();
    if (volumes.size() == 1) {
        stack.volumeAxis = Axis::None;
        return;
    }
    std::optional<std::vector<double>> values;
    if (axis != Axis::Order)
        values = valuesOf(axis, volumes);
    // Without a value for every volume the stack falls back to plain order: the volumes stay as
    // they were split, only the axis and its values are given up.
    if (!values) {
        stack.volumeAxis = Axis::Order;
        return;
    }
    stack.volumeAxis = axis;
    stack.volumeValues = std::move(*values);
    if (axis == Axis::Diffusion)
        for (const std::vector<const Record *> &volume : volumes)
            stack.gradients.push_back(volume.front()->gradient.value_or(std::array<double, 3>{0, 0, 0}));
}

// Copies only what identifies the series, so the leftover stack starts without slices and without
// the volume description of the first.
VLStack sameIdentity(const VLStack &stack)
{
    VLStack copy;
    copy.studyUID = stack.studyUID;
    copy.seriesUID = stack.seriesUID;
    copy.imageType = stack.imageType;
    return copy;
}

// The stack alone in a list. A braced list would copy it, every record
// with it: its elements are const.
std::vector<VLStack> alone(VLStack stack)
{
    std::vector<VLStack> stacks;
    stacks.push_back(std::move(stack));
    return stacks;
}

} // namespace

std::vector<VLStack> VLVolumeSplit::split(VLStack stack)
{
    if (stack.slices.size() < 2 || !placeable(stack))
        return alone(std::move(stack));
    // Records are moved, never copied, from here on: a long run holds
    // thousands, each with its texts.
    Placed placed = place(std::move(stack.slices));
    // The largest number of images at any one position, which is also the fewest volumes that can
    // hold them all.
    size_t perPosition = 0;
    for (const std::vector<size_t> &here : byPosition(placed))
        perPosition = std::max(perPosition, here.size());
    if (perPosition == 1) {
        // place() took the records over, so they are handed back here, in their original order.
        stack.slices = std::move(placed.images);
        return alone(std::move(stack));
    }
    const auto [axis, keys] = chooseDimension(placed);
    if (axis == Axis::Order)
        logRepeats(placed, stack);
    const std::vector<size_t> volumeOf = assignVolumes(placed, keys, perPosition);
    std::vector<std::vector<size_t>> volumes(*std::max_element(volumeOf.begin(), volumeOf.end()) + 1);
    for (size_t i = 0; i < volumeOf.size(); ++i)
        volumes[volumeOf[i]].push_back(i);
    std::erase_if(volumes, [](const std::vector<size_t> &members) { return members.empty(); });
    // Has to come before completeVolumes(), whose flags are matched to the volumes by index.
    orderVolumes(volumes, placed, axis);

    const std::vector<bool> complete = completeVolumes(volumes, placed);
    VLStack rest = sameIdentity(stack);
    std::vector<std::vector<size_t>> keptMembers;
    size_t keptImages = 0;
    stack.slices.clear();
    for (size_t v = 0; v < volumes.size(); ++v) {
        std::vector<size_t> members = volumes[v];
        std::stable_sort(members.begin(), members.end(),
                         [&placed](size_t a, size_t b) { return placed.position[a] < placed.position[b]; });
        if (!complete[v]) {
            // The record is moved out, but placed.position stays intact, and the sorting of the
            // volumes still to come uses nothing else.
            for (const size_t i : members)
                rest.slices.push_back(std::move(placed.images[i]));
            continue;
        }
        keptImages += members.size();
        keptMembers.push_back(std::move(members));
    }
    // Reserved first, so the pointers to the kept records stay valid.
    stack.slices.reserve(keptImages);
    std::vector<std::vector<const Record *>> kept;
    for (const std::vector<size_t> &members : keptMembers) {
        kept.emplace_back();
        for (const size_t i : members) {
            stack.slices.push_back(std::move(placed.images[i]));
            // Points into stack.slices rather than placed.images, whose record has just been moved
            // from.
            kept.back().push_back(&stack.slices.back());
        }
    }
    describeVolumes(stack, axis, kept);
    std::vector<VLStack> stacks = alone(std::move(stack));
    if (!rest.slices.empty()) {
        const size_t left = volumes.size() - kept.size();
        vlWarn("Series %s: %zu of its %zu volumes do not cover the positions of the others; their %zu images form a "
               "stack of their own.",
               stacks.front().seriesUID.c_str(), left, volumes.size(), rest.slices.size());
        // The recursion ends because at least one volume is always complete, so the rest holds
        // fewer images each time.
        for (VLStack &more : split(std::move(rest)))
            stacks.push_back(std::move(more));
    }
    return stacks;
}

const char *VLVolumeSplit::name(VLStack::VolumeAxis axis)
{
    // Returns string literals, so the caller has nothing to free; a value outside the listed axes
    // reads "none".
    switch (axis) {
    case Axis::None: return "none";
    case Axis::Time: return "time";
    case Axis::Phase: return "phase";
    case Axis::Echo: return "echo";
    case Axis::Diffusion: return "diffusion";
    case Axis::Acquisition: return "acquisition";
    case Axis::Order: return "order";
    }
    return "none";
}
