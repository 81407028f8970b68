#pragma once

// What is painted over a pane after its picture: the crosshair lines, the
// measurements with their labels, the scale bar, the patient directions at
// the edges and, for a pane that shows nothing, why. Shared by the
// multi-planar view, the single 2D view and the offscreen snapshots, so every
// picture shows them alike.
//
// `pane` is the pane's rectangle on the painter's device; mappings work in
// the pane's own pixels from its top-left corner, so every helper translates
// by pane.topLeft() and clips to the pane. The painter's state is restored
// on return.

#include "VLMeasurement.h"
#include "VLMprState.h"
#include "VLUptake.h"

#include <QColor>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <vector>

class QPainter;

class VLPaneOverlay {
public:
    // The colour of each plane's lines, the same in every pane: axial blue,
    // coronal green, sagittal orange.
    static QColor planeColour(VLPlane plane);

    // The two lines through the crosshair centre, across the pane, each in
    // the colour of the plane it is the trace of, with the rotation handles
    // where the state grabs them (Lines::handles).
    static void paintCrosshair(QPainter &painter, const VLMprState::Lines &lines, QRectF pane);

    // Every measurement the mapping's plane shows, with its label; the
    // selected one (index, −1 for none) highlighted.
    static void paintMeasurements(QPainter &painter, const VLPaneMapping &mapping,
                                  const std::vector<VLMeasurement> &measurements, int selected,
                                  const VLData &volume, const VLVolumeFrame &frame, QRectF pane);
    // One measurement (complete or being drawn), with the label when given.
    static void paintMeasurement(QPainter &painter, const VLPaneMapping &mapping, const VLMeasurement &measurement,
                                 bool selected, const QString &label, QRectF pane);

    // The scale bar (VLScaleBar) with its length in the lower-left corner.
    static void paintScaleBar(QPainter &painter, const VLPaneMapping &mapping, QRectF pane);
    // The patient directions at the middle of each edge: right and down and
    // their opposites. Nothing for a volume without patient orientation.
    static void paintOrientation(QPainter &painter, const VLPaneMapping &mapping, QRectF pane,
                                 bool hasPatientOrientation);
    // Lines in a top corner of the pane (Qt::AlignLeft or Qt::AlignRight),
    // one under the other: what the pane shows and how.
    static void paintCorner(QPainter &painter, const QStringList &lines, QRectF pane, Qt::Alignment side);
    // The slab a pane shows, as its overlay names it ("MIP 20 mm", "MinIP
    // 5 mm", "Mean 3 mm"); empty for a thin pane.
    static QString slabText(const VLSlab &slab);
    // The transfer syntax's line of a picture's overlay: its label, and under
    // it "LOSSY" when the pixels went through lossy coding, so a reader does
    // not take compression artefacts for anatomy.
    static QString transferText(const QString &label, bool lossy);
    // A centred note (a disabled pane's reason).
    static void paintNote(QPainter &painter, const QString &note, QRectF pane);
    // The voxel under the pointer as the status bar shows it, in every view:
    // "voxel 12, 40, 7 · 12.5, −30.0, 88.0 mm · 45"; a PET value as its SUV
    // ("· SUV 3.42 (12,345 Bq/ml)", see VLValueText::reading).
    static QString probeText(const VLProbe &probe, const VLUptake &uptake = {});

    static QColor measurementColour();
    static QColor selectedColour();
};
