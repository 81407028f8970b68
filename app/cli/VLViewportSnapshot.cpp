/*
 * Draws up to a layout's worth of stacks into one PNG and prints a JSON line about it. draw runs
 * the stages in a fixed order: find the stacks, probe OpenGL, open the stacks into cells, place
 * the slices, paint and save; the first non-zero status ends the run. One index ties the stages
 * together: options.viewports[i], found[i], cells[i] and the layout's area i belong to the same
 * viewport. Cell 0 leads, and the others take their slice from it. Painting and the JSON line both
 * read the slices stored in the cells, so placing must come before them.
 */
#include "VLViewportSnapshot.h"

#include "VLCommandVolume.h"
#include "VLFrameState2D.h"
#include "VLJsonLine.h"
#include "VLOffscreenTarget.h"
#include "VLOrientationLabels.h"
#include "VLPictureRenderer.h"
#include "VLReferenceLine.h"
#include "VLValueText.h"
#include "VLViewportLink.h"
#include "VLViewportStacks.h"

#include <QImage>
#include <QPainter>
#include <QPen>

#include <algorithm>
#include <array>
#include <cstdio>
#include <optional>
#include <vector>

namespace {

using Options = VLSnapshotCommand::Options;

// One viewport that shows a stack: what linking moves, and what drawing needs.
struct Shown {
    // Filled by viewportFor except for its slice, which placeSlices sets.
    VLViewport viewport;
    // The volume and window to draw, and the stack whose first header supplies the corner texts,
    // if there is one.
    VLOpenedVolume opened;
};

int fail(int status, const std::string &message)
{
    return VLCommandVolume::fail(status, message);
}

std::string withoutLastNewline(std::string text)
{
    if (!text.empty() && text.back() == '\n')
        text.pop_back();
    return text;
}

VLViewport viewportFor(const VLViewportStacks::Found &found, const VLOpenedVolume &opened)
{
    const VLStack &stack = found.stack();
    const VLViewportStacks::Identity identity = VLViewportStacks::identityOf(stack);
    VLViewport viewport;
    viewport.seriesUID = stack.seriesUID;
    viewport.stack = stack.index;
    viewport.frameOfReferenceUID = identity.frameOfReferenceUID;
    viewport.patientID = identity.patientID;
    viewport.modality = opened.modality;
    viewport.frame = VLVolumeFrame::forVolume(*opened.volume);
    // Frames in acquisition order only (a loop, a time series) are no places.
    viewport.spatial = stack.order == VLStack::Order::Position;
    // The window is kept as the opened volume gives it; textsOf applies the value map only when it
    // writes the texts.
    viewport.wl = opened.window.wl;
    viewport.ww = opened.window.ww;
    return viewport;
}

// Each --viewport's stack among those of every PATH; exit status 1, with
// the stacks there are, for one that is not there.
int findAll(const Options &options, std::vector<VLViewportStacks::Found> &found)
{
    // Without any --viewport, no PATH is needed either: every cell then stays empty.
    if (!options.viewports.empty() && options.paths.empty())
        return fail(1, "no stack " + options.viewports.front() + ": no PATH was given to find it in");
    // One scan serves all the names, so the same stack may be named for several cells.
    const VLViewportStacks stacks = VLViewportStacks::scan(options.paths);
    for (const std::string &named : options.viewports) {
        const std::optional<VLSeriesChoice> choice = VLSeriesChoice::parse(named);
        const std::optional<VLViewportStacks::Found> stack = choice ? stacks.find(*choice) : std::nullopt;
        if (!stack)
            return fail(1, "no stack " + named + " among the stacks found:\n" + withoutLastNewline(stacks.listing()));
        // Appended in the order of options.viewports, which openAll relies on to pair each stack
        // with its cell and its name.
        found.push_back(*stack);
    }
    return 0;
}

// Each cell's stack opened, the cells after the last --viewport empty; exit
// status 1 with the reason for one that cannot be opened.
int openAll(const Options &options, const std::vector<VLViewportStacks::Found> &found,
            std::vector<std::optional<Shown>> &cells)
{
    // found must not be longer than the layout's count, as cells are written by index below. Three
    // stacks in a layout of four leave cells[3] empty.
    cells.assign(options.viewportLayout->count(), std::nullopt);
    for (size_t i = 0; i < found.size(); ++i) {
        VLOpenResult opened = VLViewportStacks::open(found[i]);
        if (!opened.ok())
            return fail(1, options.viewports[i] + ": " + opened.failure().reason);
        // Braces evaluate their members from left to right, so viewportFor reads the opened volume
        // before it is moved away. Swapping the members of Shown would break that.
        cells[i] = Shown{viewportFor(found[i], opened.value()), std::move(opened.value())};
    }
    return 0;
}

// The first viewport's slice (--slice, else the first as the viewer opens a
// stack); the others the same index within their own slices, or with --link
// their slice nearest the first one's plane. Exit status 2 for a --slice the
// first viewport does not have.
int placeSlices(const Options &options, std::vector<std::optional<Shown>> &cells)
{
    // Cells are filled from the front, so an empty first cell means that all are empty and there
    // is nothing to place.
    if (!cells.front()) {
        if (options.slice)
            return fail(2, "--slice is for the first viewport, which is empty");
        return 0;
    }
    const size_t count = cells.front()->viewport.sliceCount();
    // The sign is tested before the cast, which would turn -1 into a huge number. A stack of 20
    // slices accepts 0 to 19; the message avoids count - 1 when count is 0.
    if (options.slice && (*options.slice < 0 || uint64_t(*options.slice) >= count))
        return fail(2, "--slice " + std::to_string(*options.slice) + " is outside the first viewport's slices 0 to " +
                           std::to_string(count == 0 ? 0 : count - 1));
    const size_t first = options.slice ? size_t(*options.slice) : 0;
    std::vector<VLViewport> viewports;
    for (const std::optional<Shown> &cell : cells) {
        // Empty cells get a placeholder, so that viewports and cells keep the same indices for
        // linking and for copying back.
        viewports.push_back(cell ? cell->viewport : VLViewport());
        // Slice 30 asked of a stack with 20 slices becomes min(30, 19) = 19. Raising the count to
        // at least 1 keeps the subtraction from wrapping when there are no slices.
        if (cell)
            viewports.back().slice = std::min(first, std::max<size_t>(viewports.back().sliceCount(), 1) - 1);
    }
    if (options.link) {
        // Started where every viewport shows the same index: those of another
        // frame of reference stay there, the offset being nothing yet.
        VLViewportLink link;
        link.start(viewports);
        // 0 is the index of the viewport that the others follow.
        link.follow(viewports, 0);
    }
    // The whole viewport is copied back, not just its slice: textsOf also reads the linked and
    // outside marks that linking may have set.
    for (size_t i = 0; i < cells.size(); ++i)
        if (cells[i])
            cells[i]->viewport = viewports[i];
    return 0;
}

VLFrameState2D stateOf(const Shown &shown, const Options &options)
{
    VLFrameState2D state;
    state.show(shown.opened.volume, shown.opened.window);
    // Slice and window are set after show, which is given the stack's own window, and before
    // updateShaderValues, so that the update sees the final values.
    state.selectedZ = int32_t(shown.viewport.slice);
    state.wl = options.wl.value_or(shown.viewport.wl);
    state.ww = options.ww.value_or(shown.viewport.ww);
    state.updateShaderValues();
    return state;
}

VLPictureRenderer::Texts textsOf(const Shown &shown, const VLFrameState2D &state)
{
    VLPictureRenderer::Texts texts;
    const VLViewport &viewport = shown.viewport;
    // A volume opened without a stack, or with one that has no slices, has no header: first is
    // then null, and the patient's name and series description are left out.
    const VLHeaderRecord *first = shown.opened.stack && !shown.opened.stack->slices.empty()
                                      ? &shown.opened.stack->first()
                                      : nullptr;
    if (first && first->patientName)
        texts.corners[0] << QString::fromStdString(*first->patientName);
    if (!viewport.patientID.empty())
        texts.corners[0] << "ID: " + QString::fromStdString(viewport.patientID);
    texts.corners[1] << QString::fromStdString(viewport.modality);
    if (first && first->seriesDescription)
        texts.corners[1] << QString::fromStdString(*first->seriesDescription);
    const VLValueMap map = shown.opened.volume->valueMap();
    // Taken from state, not from the viewport, so the text shows the window really drawn,
    // including --wl and --ww.
    texts.corners[2] << "WL: " + QString::fromStdString(VLValueText::level(state.wl, map))
                     << "WW: " + QString::fromStdString(VLValueText::width(state.ww, map));
    // Slices are counted from 0 inside and from 1 on the picture: slice 11 of 40 reads "12/40".
    texts.corners[3] << QString::asprintf("%zu/%zu", viewport.slice + 1, viewport.sliceCount());
    if (viewport.linked == VLViewport::Linked::byOffset)
        texts.corners[3] << QStringLiteral("linked by offset");
    if (viewport.outside)
        texts.corners[3] << QStringLiteral("beyond this stack's slices");
    const VLOrientationLabels labels = VLOrientationLabels::forVolume(*shown.opened.volume);
    texts.edges = {QString::fromStdString(labels.top), QString::fromStdString(labels.bottom),
                   QString::fromStdString(labels.left), QString::fromStdString(labels.right)};
    return texts;
}

// The first viewport's plane across a viewport that it cuts.
void paintReferenceLine(QPainter &painter, const Shown &shown, const VLViewport &active, VLFrameState2D state,
                        const VLViewportLayout::Cell &cell)
{
    // Nothing comes back when there is no line to show, and the viewport's picture is left as it
    // is.
    const std::optional<VLReferenceSegment> line = VLReferenceLine::of(shown.viewport, active);
    if (!line)
        return;
    // state is a copy, so giving it the cell's size leaves the caller's untouched. The size has to
    // be set before index positions are turned into pixels.
    state.drawableSizeWillChange(cell.width, cell.height);
    const double z = double(shown.viewport.slice);
    // Half a voxel is taken off x and y before the conversion, so 10.5 becomes index 10.0; z is
    // the slice this viewport shows.
    const glm::dvec2 from = state.pixelFromIndex({line->from.x - 0.5, line->from.y - 0.5, z});
    const glm::dvec2 to = state.pixelFromIndex({line->to.x - 0.5, line->to.y - 0.5, z});
    painter.save();
    // The clip keeps the line from running into neighbouring cells. save and restore drop the clip
    // and the pen again, or the next cell's picture would be cut off.
    painter.setClipRect(cell.x, cell.y, cell.width, cell.height);
    painter.setPen(QPen(QColor(255, 200, 0), 1.0));
    // The pixels count from the cell's own corner, so its origin is added: 100 in a cell that
    // starts at 512 is drawn at 612.
    painter.drawLine(QPointF(cell.x + from.x, cell.y + from.y), QPointF(cell.x + to.x, cell.y + to.y));
    painter.restore();
}

// The cells side by side, each as the single view's picture; 1 with the
// reason when one cannot be drawn.
int paint(const Options &options, const std::vector<std::optional<Shown>> &cells, QImage &picture)
{
    const std::vector<VLViewportLayout::Cell> areas = options.viewportLayout->cells(options.width, options.height);
    picture = QImage(options.width, options.height, QImage::Format_RGB32);
    // A new QImage has undefined contents; the fill also gives the empty cells their black.
    picture.fill(Qt::black);
    QPainter painter(&picture);
    for (size_t i = 0; i < cells.size(); ++i) {
        if (!cells[i])
            continue;
        const VLViewportLayout::Cell &area = areas[i];
        const QSize size(area.width, area.height);
        VLPictureRenderer::View2D view;
        // The state comes first, as the texts are written from it.
        view.state = stateOf(*cells[i], options);
        view.shown = size;
        view.texts = textsOf(*cells[i], view.state);
        QString problem;
        const QImage image = VLPictureRenderer::render2D(view, size, &problem);
        if (image.isNull())
            return fail(1, options.viewports[i] + ": " + problem.toStdString());
        // Drawn before the reference line, which would otherwise be covered.
        painter.drawImage(area.x, area.y, image);
        // The first viewport is skipped, as its own plane is the one being drawn.
        if (options.link && i > 0 && cells.front())
            paintReferenceLine(painter, *cells[i], cells.front()->viewport, view.state, area);
    }
    // One pixel between neighbouring cells, as the window's frames part them.
    painter.setPen(QColor(80, 80, 80));
    // Run after all the pictures, so none of them covers a line. Only left and top edges inside
    // the picture are drawn, so it gets no outer border, and the - 1 is there because drawLine
    // includes its end point. Empty cells are parted too.
    for (const VLViewportLayout::Cell &area : areas) {
        if (area.x > 0)
            painter.drawLine(area.x, area.y, area.x, area.y + area.height - 1);
        if (area.y > 0)
            painter.drawLine(area.x, area.y, area.x + area.width - 1, area.y);
    }
    return 0;
}

VLJsonLine describe(const VLViewport &viewport)
{
    const glm::dvec3 centre = viewport.sliceCentre(viewport.slice);
    const std::array<double, 3> position{centre.x, centre.y, centre.z};
    VLJsonLine object;
    object.add("series", viewport.seriesUID)
        .add("stack", uint64_t(viewport.stack))
        .add("slice", uint64_t(viewport.slice))
        .addNumbers("position", position);
    return object;
}

int save(const Options &options, const std::vector<std::optional<Shown>> &cells, const QImage &picture)
{
    // The format is named, so the file is a PNG whatever its ending. Saving comes before printing:
    // a JSON line on standard output means that the file was written.
    if (!picture.save(QString::fromStdString(options.out), "PNG"))
        return fail(1, "cannot write " + options.out);
    std::vector<std::optional<VLJsonLine>> objects;
    // An empty cell still adds an entry, so an object's place in the list tells its cell.
    for (const std::optional<Shown> &cell : cells)
        objects.push_back(cell ? std::optional(describe(cell->viewport)) : std::nullopt);
    VLJsonLine line;
    line.add("file", options.out)
        .add("view", options.viewportLayout->text())
        .add("width", picture.width())
        .add("height", picture.height());
    if (cells.front()) {
        // The same choice between option and stack as in stateOf; change both together, or the
        // line will no longer match the picture.
        line.add("wl", options.wl.value_or(cells.front()->viewport.wl))
            .add("ww", options.ww.value_or(cells.front()->viewport.ww));
    } else {
        // Both keys are written even without a first viewport, so a reader finds the same keys
        // each time.
        line.addNull("wl").addNull("ww");
    }
    line.addObjects("viewports", objects);
    std::printf("%s\n", line.text().c_str());
    return 0;
}

} // namespace

int VLViewportSnapshot::draw(const VLSnapshotCommand::Options &options)
{
    std::vector<VLViewportStacks::Found> found;
    // Names are checked first, so a mistyped stack is reported even where OpenGL is missing.
    if (const int status = findAll(options, found))
        return status;
    // The picture's renderers make their own targets; this one only tells,
    // before any pixels are read, that OpenGL 3.3 is there.
    {
        // The block ends the probe's life before the cells are drawn. It is created at the size of
        // the whole picture, not of one cell.
        VLOffscreenTarget probe;
        QString error;
        if (!probe.create(QSize(options.width, options.height), &error))
            return fail(1, error.toStdString());
    }
    std::vector<std::optional<Shown>> cells;
    if (const int status = openAll(options, found, cells))
        return status;
    if (const int status = placeSlices(options, cells))
        return status;
    QImage picture;
    if (const int status = paint(options, cells, picture))
        return status;
    return save(options, cells, picture);
}
